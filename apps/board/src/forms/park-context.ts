// What a parked run is waiting on, in facts, a body and acceptance evidence, and its one-line summary.
import type { StepRun } from "../services/sequence/records";
import { isPlainObject } from "./schema-rules";

export const acceptanceStates = ["not-required", "passed", "assertion-failed", "base-failed", "environment-blocked"] as const;
export type AcceptanceState = (typeof acceptanceStates)[number];

export interface AcceptanceEvidence {
  state: AcceptanceState;
  evidence: string;
}

export interface ParkContext {
  facts: { label: string; value: string }[];
  body: string | null;
  evidence: AcceptanceEvidence | null;
}

export function acceptanceEvidenceOf(value: unknown): AcceptanceEvidence | null {
  if (!isPlainObject(value)) return null;
  const { state, evidence } = value;
  if (typeof state !== "string" || !(acceptanceStates as readonly string[]).includes(state)) return null;
  if (typeof evidence !== "string" || evidence.trim() === "") return null;
  return { state: state as AcceptanceState, evidence };
}

const exitLine = /^(\S+) `[^`]*`: exit (\d+) \(\d+(?:\.\d+)?ms\)$/;
const noExitLine = /^(\S+) `[^`]*`: no exit code /;
const skippedLine = /^(\S+) `[^`]*`: skipped /;
const rerunLine =
  /^Every failure was a per-test timeout; re-ran the timed-out files alone \(`[^`]*`\): exit 0 \(\d+(?:\.\d+)?ms\), so this command passes$/;

export function commandOutcomes(evidence: string): { id: string; outcome: string }[] {
  const outcomes: { id: string; outcome: string }[] = [];
  let lastNew: { id: string; outcome: string } | null = null;
  for (const raw of evidence.split(/\r?\n/)) {
    const line = raw.trim();
    if (lastNew !== null && rerunLine.test(line)) {
      lastNew.outcome = "exit 0 on re-run";
      lastNew = null;
      continue;
    }
    lastNew = null;
    let match = exitLine.exec(line);
    let outcome: string | null = null;
    let id: string | undefined;
    if (match) {
      id = match[1];
      outcome = `exit ${match[2]}`;
    } else if ((match = noExitLine.exec(line))) {
      id = match[1];
      outcome = "no exit code";
    } else if ((match = skippedLine.exec(line))) {
      id = match[1];
      outcome = "skipped";
    }
    if (id === undefined || outcome === null || outcomes.some((o) => o.id === id)) continue;
    const entry = { id, outcome };
    outcomes.push(entry);
    if (outcome.startsWith("exit ")) lastNew = entry;
  }
  return outcomes;
}

export function evidenceSummary(evidence: AcceptanceEvidence): string {
  const outcomes = commandOutcomes(evidence.evidence);
  if (outcomes.length === 0) return evidence.state;
  if (outcomes.every((o) => o.outcome === "exit 0" || o.outcome === "exit 0 on re-run")) {
    const reruns = outcomes.filter((o) => o.outcome === "exit 0 on re-run").map((o) => o.id);
    const n = outcomes.length;
    return `${evidence.state} · ${n} ${n === 1 ? "command" : "commands"}, all exit 0${reruns.length > 0 ? ` (${reruns.join(", ")} on re-run)` : ""}`;
  }
  const failing = outcomes.filter((o) => o.outcome !== "exit 0" && o.outcome !== "exit 0 on re-run");
  return `${evidence.state} · ${failing.map((o) => `${o.id} ${o.outcome}`).join(", ")}`;
}

const factMembers = ["grade", "disposition", "verdict", "state"] as const;
const bodyMembers = ["findings", "reason", "detail", "diagnostic"] as const;

export function parkContextOf(input: unknown): ParkContext | null {
  if (!isPlainObject(input)) return null;
  const evidence = acceptanceEvidenceOf(input);
  const facts: { label: string; value: string }[] = [];
  for (const member of factMembers) {
    if (member === "state" && evidence !== null) continue;
    const v = input[member];
    if (typeof v === "string" && v.trim() !== "" && v.length <= 40 && !v.includes("\n")) facts.push({ label: member, value: v });
  }
  let body: string | null = null;
  for (const member of bodyMembers) {
    const v = input[member];
    if (typeof v === "string" && v.trim() !== "") {
      body = v;
      break;
    }
  }
  if (facts.length === 0 && body === null && evidence === null) return null;
  return { facts, body, evidence };
}

export function lastAwaitingHumanStep(steps: readonly StepRun[] | undefined): StepRun | undefined {
  return (steps ?? []).findLast((s) => s.status === "awaiting-human");
}

const stepName = (s: StepRun): unknown => s.stepName;

export function runParkContext(steps: readonly StepRun[] | undefined): { stepId: string; context: ParkContext | null } | null {
  const list = steps ?? [];
  const at = list.findLastIndex((s) => s.status === "awaiting-human");
  const awaiting = list[at];
  if (awaiting === undefined || awaiting.kind !== "human") return null;
  for (let i = at; i >= 0; i--) {
    const s = list[i];
    if (s === undefined || stepName(s) !== stepName(awaiting)) continue;
    const context = parkContextOf(s.input);
    if (context !== null) return { stepId: awaiting.id, context };
  }
  return { stepId: awaiting.id, context: null };
}

export function firstLine(text: string): string {
  const line = text.split(/\r?\n/).find((l) => l.trim() !== "");
  if (line === undefined) return "";
  const cleaned = line
    .trim()
    .replace(/^(?:[-*]|\d+\.)\s+/, "")
    .replace(/^#+\s*/, "")
    .replaceAll("**", "")
    .replaceAll("__", "")
    .trim();
  return cleaned.length > 160 ? `${cleaned.slice(0, 159)}…` : cleaned;
}

const waiting = "Waiting on an operator decision";

export function parkSummaryLine(context: ParkContext | null): string {
  if (context === null) return waiting;
  const facts = context.facts.map((f) => `${f.label} ${f.value}`).join(" · ");
  const detail =
    (context.body !== null ? firstLine(context.body) : "") || (context.evidence !== null ? evidenceSummary(context.evidence) : "");
  const line = [facts, detail].filter((p) => p !== "").join(" — ");
  return line === "" ? waiting : line;
}
