// Colours and texts of the step timeline, and the code-task gate prefill.
import type { StepRun } from "../../services/sequence/records";

const STEP_STATUS_CLASSES: Readonly<Record<string, string>> = {
  pending: "text-text-muted",
  dispatched: "text-text-muted",
  running: "text-yellow",
  "awaiting-human": "text-blue",
  succeeded: "text-green",
  failed: "text-red",
  cancelled: "text-text-dim",
  superseded: "text-text-dim",
};

const STEP_KIND_CLASSES: Readonly<Record<string, string>> = {
  worker: "text-blue",
  transform: "text-text-muted",
  human: "text-yellow",
  setup: "text-text-muted",
  acceptance: "text-blue",
};

export const stepStatusClass = (status: unknown): string => STEP_STATUS_CLASSES[String(status)] ?? "text-text-muted";
export const stepKindClass = (kind: unknown): string => STEP_KIND_CLASSES[String(kind)] ?? "text-text-muted";

const isText = (v: unknown): v is string => typeof v === "string";

/** A step's output warning: a string that is not blank. */
export function outputWarning(output: unknown): string | null {
  const warning = typeof output === "object" && output !== null ? (output as { warning?: unknown }).warning : null;
  return typeof warning === "string" && warning.trim() !== "" ? warning : null;
}

export function ackedByText(value: unknown): string | null {
  if (typeof value !== "object" || value === null) return null;
  const a = value as Record<string, unknown>;
  if (!Object.values(a).every(isText)) return null;
  switch (a.kind) {
    case "operator":
      return "operator";
    case "deputy":
      return isText(a.instanceId) && isText(a.decisionId) ? `Deputy (decision ${a.decisionId.slice(0, 8)})` : null;
    case "operator-chat":
      return isText(a.instanceId) && isText(a.decisionId) ? `operator via Deputy chat (decision ${a.decisionId.slice(0, 8)})` : null;
    case "gate-watch":
      return isText(a.use) ? `gate watcher (${a.use})` : null;
    default:
      return null;
  }
}

const outputOf = (s: StepRun): Record<string, unknown> | null =>
  typeof s.output === "object" && s.output !== null && !Array.isArray(s.output) ? (s.output as Record<string, unknown>) : null;

/** The newest finished step run among the names, ties to the later name asked for, then the higher attempt. */
export function latestFinishedStepRun(steps: readonly StepRun[], names: readonly string[]): StepRun | null {
  let best: StepRun | null = null;
  const rank = (s: StepRun) => [String(s.finishedAt), names.indexOf(s.stepName), Number(s.attempt) || 0] as const;
  for (const s of steps) {
    if (!names.includes(s.stepName) || (s.status !== "succeeded" && s.status !== "failed") || !isText(s.finishedAt)) continue;
    if (best === null) {
      best = s;
      continue;
    }
    const [fa, na, aa] = rank(s);
    const [fb, nb, ab] = rank(best);
    if (fa > fb || (fa === fb && (na > nb || (na === nb && aa > ab)))) best = s;
  }
  return best;
}

const criterionPattern = /^\S{1,64}$/;

export function codeTaskCriterionDefaults(steps: readonly StepRun[]): { criterion: string } | null {
  const baseline = latestFinishedStepRun(steps, ["review_baseline"]);
  const head = baseline ? outputOf(baseline)?.headSha : undefined;
  if (!isText(head) || head === "") return null;
  const sameHead = steps.filter((s) => outputOf(s)?.headSha === head);
  const gates = latestFinishedStepRun(sameHead, ["rv_gates", "readiness_reverify"]);
  const gatesOut = gates ? outputOf(gates) : null;
  if (gatesOut?.state !== "assertion-failed" || !Array.isArray(gatesOut.assertionFailures)) return null;
  const commandsStep = latestFinishedStepRun(steps, ["vf_commands"]);
  const rv = commandsStep ? outputOf(commandsStep)?.rvGates : undefined;
  if (typeof rv !== "object" || rv === null || !Array.isArray((rv as { commands?: unknown }).commands)) return null;
  const idsOf = (list: unknown): unknown[] => (Array.isArray(list) ? list.map((c) => (typeof c === "object" && c !== null ? (c as { id?: unknown }).id : undefined)) : []);
  const commandIds = idsOf((rv as { commands: unknown }).commands);
  const graphIds = idsOf((rv as { graphCommands?: unknown }).graphCommands);
  const candidates = [
    ...new Set(
      gatesOut.assertionFailures
        .map((f: unknown) => (typeof f === "object" && f !== null ? (f as { id?: unknown }).id : undefined))
        .filter(isText),
    ),
  ].filter((id) => commandIds.filter((c) => c === id).length === 1 && !graphIds.includes(id));
  return candidates.length === 1 && criterionPattern.test(candidates[0]!) ? { criterion: candidates[0]! } : null;
}

const EVIDENCE_STATE_CLASSES: Readonly<Record<string, string>> = {
  passed: "text-green",
  "assertion-failed": "text-red",
  "base-failed": "text-yellow",
  "environment-blocked": "text-yellow",
  "not-required": "text-text-dim",
};

export const evidenceStateClass = (state: string): string => EVIDENCE_STATE_CLASSES[state] ?? "text-text-muted";

/** Evidence of a passing or unneeded check starts folded; a problem starts open. */
export const evidenceOpenAtFirst = (state: string): boolean => state !== "passed" && state !== "not-required";
