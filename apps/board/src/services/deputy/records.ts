// The deputy's records, the charter vocabulary and the two charter presets.
import { hasNumbers, hasStrings, hasStringsOrNull, isArrayOf, isObject, type Guard } from "../../bridge/guards";

export const planPolicies = ["ask", "approve-within-policy", "approve"] as const;
export const mergePolicies = ["ask", "merge"] as const;
export const sendBackPolicies = ["ask", "auto"] as const;
export const retryPolicies = ["ask", "auto"] as const;
export const newRunPolicies = ["none", "toward-goal"] as const;
export const deployPolicies = ["none", "local", "local+prod"] as const;
export const notifyPolicies = ["escalations", "digest", "every-decision"] as const;
export const deputyStates = ["active", "paused", "idle", "ended"] as const;

export type DeputyState = (typeof deputyStates)[number];

export interface Charter {
  plans: (typeof planPolicies)[number];
  merges: (typeof mergePolicies)[number];
  sendBacks: (typeof sendBackPolicies)[number];
  retries: (typeof retryPolicies)[number];
  newRuns: (typeof newRunPolicies)[number];
  deploy: (typeof deployPolicies)[number];
  notify: (typeof notifyPolicies)[number];
  sendBackLimit: number;
  budget: { spendCeilingUsd: number | null; maxOpenRuns: number | null; deadline: string | null };
  decisionLlm: { provider: string; model: string };
}

const baseBudget = { spendCeilingUsd: null, maxOpenRuns: 3, deadline: null };
const baseLlm = { provider: "claude", model: "default" };

export const charterPresetNames = ["check-with-me", "fully-autonomous"] as const;
export type CharterPresetName = (typeof charterPresetNames)[number];
export const defaultCharterPreset: CharterPresetName = "check-with-me";

export const charterPresets: Readonly<Record<CharterPresetName, Charter>> = {
  "check-with-me": {
    plans: "ask",
    merges: "ask",
    sendBacks: "ask",
    sendBackLimit: 3,
    retries: "ask",
    newRuns: "none",
    deploy: "none",
    budget: baseBudget,
    notify: "escalations",
    decisionLlm: baseLlm,
  },
  "fully-autonomous": {
    plans: "approve",
    merges: "merge",
    sendBacks: "auto",
    sendBackLimit: 3,
    retries: "auto",
    newRuns: "toward-goal",
    deploy: "local",
    budget: baseBudget,
    notify: "digest",
    decisionLlm: baseLlm,
  },
};

export function isCharterPreset(text: string): text is CharterPresetName {
  return (charterPresetNames as readonly string[]).includes(text);
}

const oneOf = (list: readonly string[], v: unknown) => typeof v === "string" && list.includes(v);
const numberOrNull = (v: unknown) => v === null || typeof v === "number";
const absentOr = (v: unknown, test: (x: unknown) => boolean) => v === undefined || test(v);

export function isCharter(v: unknown): v is Charter {
  if (!isObject(v)) return false;
  const budget = v.budget;
  return (
    oneOf(planPolicies, v.plans) &&
    oneOf(mergePolicies, v.merges) &&
    oneOf(sendBackPolicies, v.sendBacks) &&
    oneOf(retryPolicies, v.retries) &&
    oneOf(newRunPolicies, v.newRuns) &&
    oneOf(deployPolicies, v.deploy) &&
    oneOf(notifyPolicies, v.notify) &&
    typeof v.sendBackLimit === "number" &&
    Number.isInteger(v.sendBackLimit) &&
    v.sendBackLimit > 0 &&
    isObject(budget) &&
    ["spendCeilingUsd", "maxOpenRuns", "deadline"].every((k) => Object.hasOwn(budget, k)) &&
    numberOrNull(budget.spendCeilingUsd) &&
    numberOrNull(budget.maxOpenRuns) &&
    (budget.deadline === null || typeof budget.deadline === "string") &&
    hasStrings(v.decisionLlm, "provider", "model")
  );
}

export interface DeputyInstance {
  id: string;
  projectId: string;
  projectName: string;
  goal: string;
  instructions: string;
  createdAt: string;
  updatedAt: string;
  contextId: string | null;
  preset: string | null;
  endedAt: string | null;
  charter: Charter;
  state: DeputyState;
  [member: string]: unknown;
}

export const isDeputyInstance: Guard<DeputyInstance> = (v): v is DeputyInstance =>
  hasStrings(v, "id", "projectId", "projectName", "goal", "instructions", "createdAt", "updatedAt") &&
  hasStringsOrNull(v, "contextId", "preset", "endedAt") &&
  isCharter(v.charter) &&
  oneOf(deputyStates, v.state);

export interface LiveGate {
  id: string;
  runId: string;
  stepRunId: string;
  stepName: string;
  sequenceName: string;
  gateKind: string;
  state: string;
  createdAt: string;
  updatedAt: string;
  turnJobId: string | null;
  decisionId: string | null;
  escalationId: string | null;
  lastError: string | null;
}

const isLiveGate = (v: unknown): v is LiveGate =>
  hasStrings(v, "id", "runId", "stepRunId", "stepName", "sequenceName", "gateKind", "state", "createdAt", "updatedAt") &&
  hasStringsOrNull(v, "turnJobId", "decisionId", "escalationId", "lastError");

export interface DeputyActivity {
  phase: "working" | "resting" | "stopped";
  gate: null | { gateId: string; runId: string; stepName: string };
  intervalMs: number;
  updatedAt: string;
  nextPassAt: string | null;
  staleAt: string | null;
}

const isActivity = (v: unknown): v is DeputyActivity =>
  hasStrings(v, "updatedAt") &&
  oneOf(["working", "resting", "stopped"], v.phase) &&
  (v.gate === null || hasStrings(v.gate, "gateId", "runId", "stepName")) &&
  hasNumbers(v, "intervalMs") &&
  hasStringsOrNull(v, "nextPassAt", "staleAt") &&
  (v.phase !== "resting" || typeof v.nextPassAt === "string");

export interface DeputyStatus {
  liveGates: LiveGate[];
  turnSpendUsd: number;
  activity?: DeputyActivity | null;
  instance: DeputyInstance;
  rails: { id: string; description: string }[];
}

export const isDeputyStatus: Guard<DeputyStatus> = (v): v is DeputyStatus =>
  isObject(v) &&
  isArrayOf(v.liveGates, isLiveGate) &&
  typeof v.turnSpendUsd === "number" &&
  absentOr(v.activity, (a) => a === null || isActivity(a)) &&
  isDeputyInstance(v.instance) &&
  isArrayOf(v.rails, (r): r is { id: string; description: string } => hasStrings(r, "id", "description"));

const isSubject = (v: unknown) => isObject(v) && absentOr(v.runId, (r) => typeof r === "string");
const isAction = (v: unknown) => hasStrings(v, "kind");

export interface DeputyDecision {
  id: string;
  instanceId: string;
  verdict: string;
  reasoning: string;
  createdAt: string;
  subject: { runId?: string; [member: string]: unknown };
  action: { kind: string; [member: string]: unknown };
  [member: string]: unknown;
}

export const isDeputyDecision: Guard<DeputyDecision> = (v): v is DeputyDecision =>
  hasStrings(v, "id", "instanceId", "verdict", "reasoning", "createdAt") && isSubject(v.subject) && isAction(v.action);

const isInstruction = (v: unknown) => absentOr(v, (i) => i === null || hasStrings(i, "id", "text"));

export type LedgerEntry =
  | ({ kind: "decision" } & DeputyDecision)
  | { kind: "escalation"; id: string; state: "open" | "answered" | "withdrawn"; dedupeKey: string | null; [member: string]: unknown }
  | { kind: "control"; id: string; controlKind: string; [member: string]: unknown };

function isLedgerEntry(v: unknown): v is LedgerEntry {
  if (!isObject(v)) return false;
  switch (v.kind) {
    case "decision":
      return (
        isInstruction(v.instruction) &&
        hasStrings(v, "id", "instanceId", "subjectKind", "verdict", "reasoning", "actor", "createdAt") &&
        hasStringsOrNull(v, "dedupeKey") &&
        isSubject(v.subject) &&
        isArrayOf(v.evidence, (e): e is object => hasStrings(e, "source", "ref")) &&
        isAction(v.action)
      );
    case "escalation":
      return (
        hasStrings(v, "id", "instanceId", "question", "createdAt") &&
        hasStringsOrNull(v, "decisionId", "answer", "answeredBy", "answeredAt", "dedupeKey", "messageId") &&
        oneOf(["open", "answered", "withdrawn"], v.state)
      );
    case "control":
      return isInstruction(v.instruction) && hasStrings(v, "id", "instanceId", "controlKind", "actor", "createdAt") && hasStringsOrNull(v, "reason");
    default:
      return false;
  }
}

export interface DeputyLedger {
  instanceId: string;
  entries: LedgerEntry[];
}

export const isDeputyLedger: Guard<DeputyLedger> = (v): v is DeputyLedger =>
  hasStrings(v, "instanceId") && isArrayOf(v.entries, isLedgerEntry);

export interface EscalationAssessment {
  recommendation: string;
  summary: string;
  reasoning: string;
  note?: string;
  concerns: string[];
}

export function escalationAssessment(entry: Record<string, unknown>): EscalationAssessment | null {
  const a = entry.assessment;
  const valid =
    hasStrings(a, "recommendation", "summary", "reasoning") &&
    absentOr(a.note, (n) => typeof n === "string") &&
    Array.isArray(a.concerns) &&
    a.concerns.every((c) => typeof c === "string");
  return valid ? (a as unknown as EscalationAssessment) : null;
}

export function deployEscalation(entry: Record<string, unknown>): { retry: boolean } | null {
  const context = entry.context;
  if (!isObject(context) || context.work !== "deploy") return null;
  if (context.retry === "deploy") return { retry: true };
  return { retry: typeof entry.dedupeKey === "string" && entry.dedupeKey.startsWith("work:deploy:") };
}

export const deployEscalationAnswers = {
  retry: { deputyAction: "retry-deploy", answer: "retry the deploy" },
  dismiss: { deputyAction: "dismiss", answer: "dismissed" },
} as const;

export interface ChatContext {
  instanceId: string;
  chatSessionId: string;
  caller: string;
  // A file holding the chat's credential; its path and the payload are never logged.
  tokenFile: string;
  payload: Record<string, unknown>;
}

export const isChatContext: Guard<ChatContext> = (v): v is ChatContext =>
  hasStrings(v, "instanceId", "chatSessionId", "caller", "tokenFile") && isObject(v.payload);
