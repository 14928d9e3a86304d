// The typed reporters. Synthetic stack lines give each step, kind and label
// a fingerprint of its own, so the gate and the service group them apart.
import type { HomeProblem } from "../backend/home";
import { appTelemetry, type TelemetryClient } from "./client";
import type { Severity } from "./event";

interface ReportSpec {
  name: string;
  message: string;
  cause?: unknown;
  // "cause": the cause's own stack when it has one; otherwise `frame`, or the report's own stack.
  frame?: string;
  command: string;
  severity: Severity;
  tags?: Record<string, string>;
}

function send(spec: ReportSpec, client: TelemetryClient): void {
  try {
    const error = spec.cause === undefined ? new Error(spec.message) : new Error(spec.message, { cause: spec.cause });
    error.name = spec.name;
    const causeStack = spec.cause instanceof Error && spec.cause.stack ? spec.cause.stack : undefined;
    if (causeStack !== undefined) error.stack = causeStack;
    else if (spec.frame !== undefined) error.stack = `${spec.name}: ${spec.message}\n    at ${spec.frame}`;
    client.capture(error, { app: "board", surface: "board", command: spec.command }, spec.severity, spec.tags ?? {});
  } catch {
    // Reporting never disturbs the caller.
  }
}

const updateSeverity: Record<string, Severity> = { check: "warning", download: "warning" };

export function reportUpdateFailure(stage: string, failure: unknown, client: TelemetryClient = appTelemetry()): void {
  send(
    {
      name: `UpdateFailure:${stage}`,
      message: `board update ${stage} failed`,
      cause: failure,
      command: `update:${stage}`,
      severity: updateSeverity[stage] ?? "error",
    },
    client,
  );
}

const setupSeverity: Record<string, Severity> = {
  installWsl: "warning",
  installDistro: "warning",
  authorize: "warning",
};

export function reportSetupFailure(step: string, error: unknown, options: { reporter?: TelemetryClient } = {}): void {
  send(
    {
      name: `SetupFailure:${step}`,
      message: `board setup ${step} failed`,
      cause: error,
      frame: `setupStep (board/setup/${step}:1:1)`,
      command: `setup:${step}`,
      severity: (Object.hasOwn(setupSeverity, step) ? setupSeverity[step] : undefined) ?? "error",
      tags: { setup_step: step },
    },
    options.reporter ?? appTelemetry(),
  );
}

export function reportHomeProblem(problem: HomeProblem, options: { reporter?: TelemetryClient } = {}): void {
  send(
    {
      name: `HomeProblem:${problem.kind}`,
      message: "board could not resolve its orlim home",
      ...(problem.kind === "unavailable" ? { cause: problem.reason } : {}),
      frame: `homeProblem (board/setup/home/${problem.kind}:1:1)`,
      command: `home:${problem.kind}`,
      severity: problem.kind === "unrecognised" ? "error" : "warning",
      tags: { home_problem: problem.kind },
    },
    options.reporter ?? appTelemetry(),
  );
}

export function reportCliFailure(label: string, failure: unknown, client: TelemetryClient = appTelemetry()): void {
  send({ name: "Error", message: `failed to run ${label}`, cause: failure, command: label, severity: "warning" }, client);
}

export function reportUnrecognisedReport(label: string, message: string, client: TelemetryClient = appTelemetry()): void {
  send(
    {
      name: "UnrecognisedReport",
      message,
      frame: `shapeRefusal (board/cli-shape/${label}:1:1)`,
      command: label,
      severity: "warning",
    },
    client,
  );
}
