// The telemetry client and the one the whole interface reports through.
import type { ParsedDsn } from "./dsn";
import { buildEnvelope, sendEnvelope } from "./envelope";
import { buildEvent, eventFingerprint, type Severity, type TelemetryScope } from "./event";
import { rateGate, type RateGate } from "./rate-gate";
import type { TelemetryRoots } from "./redact";

export interface TelemetryContext {
  roots: TelemetryRoots;
  build: string;
  release: string;
  dsn?: ParsedDsn;
}

export interface TelemetryClient {
  readonly enabled: boolean;
  // The event id of a report that will be sent, or null when none will.
  capture(error: unknown, scope: TelemetryScope, severity?: Severity, tags?: Record<string, string>): string | null;
  // Finishes when every send in flight has ended, or when the time-out passes.
  flush(timeoutMs?: number): Promise<void>;
  // True once the service has accepted the report with this id.
  wasAccepted(eventId: string): boolean;
}

export const disabledTelemetry: TelemetryClient = {
  enabled: false,
  capture: () => null,
  flush: async () => {},
  wasAccepted: () => false,
};

export interface LiveClientOptions {
  dsn: ParsedDsn;
  context: TelemetryContext;
  gate?: RateGate;
  fetch?: typeof fetch;
  now?: () => number;
}

export function createTelemetryClient(options: LiveClientOptions): TelemetryClient {
  const gate = options.gate ?? rateGate();
  const now = options.now ?? Date.now;
  const fetcher = options.fetch ?? ((input, init) => fetch(input, init));
  const inFlight = new Set<Promise<unknown>>();
  const accepted = new Set<string>();
  return {
    enabled: true,
    capture(error, scope, severity = "error", tags = {}) {
      try {
        const capturedAt = now();
        const event = buildEvent(error, scope, severity, tags, options.context.roots);
        if (!gate.allow(eventFingerprint(event), capturedAt)) return null;
        const eventId = crypto.randomUUID().replaceAll("-", "");
        const envelope = buildEnvelope(eventId, capturedAt, event, options.context.release);
        const send = sendEnvelope(options.dsn, envelope, capturedAt, gate, fetcher).then((ok) => {
          if (ok) accepted.add(eventId);
        });
        inFlight.add(send);
        void send.finally(() => inFlight.delete(send));
        return eventId;
      } catch {
        return null;
      }
    },
    async flush(timeoutMs = 2000) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const timeout = new Promise<void>((resolve) => {
        timer = setTimeout(resolve, timeoutMs);
      });
      await Promise.race([Promise.allSettled([...inFlight]), timeout]);
      clearTimeout(timer);
    },
    wasAccepted: (eventId) => accepted.has(eventId),
  };
}

let appClient: TelemetryClient = disabledTelemetry;
let currentCommand = "boot";

// The disabled client until set-up has built the real one.
export function appTelemetry(): TelemetryClient {
  return appClient;
}

export function setAppTelemetry(client: TelemetryClient): void {
  appClient = client;
}

export function setTelemetryCommand(command: string): void {
  currentCommand = command;
}

export function telemetryCommand(): string {
  return currentCommand;
}

export function captureError(
  error: unknown,
  command?: string,
  severity: Severity = "error",
  client: TelemetryClient = appClient,
): string | null {
  try {
    return client.capture(error, { app: "board", surface: "board", command: command ?? currentCommand }, severity);
  } catch {
    return null;
  }
}
