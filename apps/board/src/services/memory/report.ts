// The memory program's reports: shapes, guards and the rejudge summary.
import { hasBooleans, hasNumbers, hasStrings, hasStringsOrNull, isArrayOf, isObject, isRecordOf, type Guard } from "../../bridge/guards";
import { readEntries, type EntryPage } from "../../utils/entries";
import { inSlices, stopWalk } from "../../utils/slices";

export type MemoryStatus = "approved" | "pending" | "rejected";
export type MemoryScope = "global" | "project";

export interface MemoryOrigin {
  contextId: string;
  name: string | null;
}

export interface MemoryRecord {
  id: string;
  content: string;
  sourceType: string;
  status: string;
  scope: string;
  projectId: string | null;
  tags: string[];
  importance: number | null;
  decayExempt: boolean;
  /** Present on a full record only. */
  outcomeCount?: number;
  stale: { reason: string; since: string } | null;
  deletedAt: string | null;
  createdAt: string;
  origin?: MemoryOrigin;
}

export interface RecallHit extends MemoryRecord {
  score: number;
}

export interface RecallJudge {
  runs24h: number;
  ratedRuns24h: number;
  failedRuns24h: number;
  byStatus24h: Record<string, number>;
  lastRunAt: string | null;
  lastRatedAt: string | null;
}

export interface MemoryStats {
  total: number;
  byScope: { global: number; project: number };
  byProject: { projectId: string; count: number }[];
  byStatus: Record<string, number>;
  recallJudge: RecallJudge;
}

export interface MemoryConflict {
  id: string;
  relation: string | null;
  tieReason?: string;
  reason: string;
  memory: { content: string };
  prior: { content: string };
}

export type ConflictKeep = "new" | "old" | "both";
export type MessagingOutcome = "acknowledged" | "none" | "timed-out" | "failed";

export interface MemoryConflictResolution {
  id: string;
  resolution: string;
  messaging: MessagingOutcome;
  memory: Record<string, unknown>;
  prior: Record<string, unknown>;
}

export interface RejudgeReport {
  dryRun: boolean;
  scanned: number;
  approved: number;
  rejected: number;
  stillPending: number;
  failed: number;
  conflicts: { scanned: number; superseded: number; ties: number; kept: number; failed: number; unavailable: number };
  firstError: string | null;
}

export type RememberAnswer = { stored: true; memory: { status: string; origin?: MemoryOrigin } & Record<string, unknown> } | { stored: false; reason: string };

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isText = (v: unknown): v is string => typeof v === "string";
const absent = (v: unknown) => v === undefined || v === null;

/** A missing origin, or one naming a context. */
export const isValidOrigin = (v: unknown): boolean => absent(v) || (hasStrings(v, "contextId") && (absent(v.name) || isText(v.name)));

const optionalOf = (v: unknown, test: (x: unknown) => boolean) => v === undefined || test(v);

/**
 * A record as the program prints it, with the members a view reads checked
 * when present and filled in when missing; null when it is not a memory.
 */
export function toMemoryRecord(v: unknown): MemoryRecord | null {
  if (!hasStrings(v, "id", "content", "status", "scope", "sourceType") || !isValidOrigin(v.origin)) return null;
  const stale = v.stale;
  const ok =
    optionalOf(v.projectId, (x) => x === null || isText(x)) &&
    optionalOf(v.tags, (x) => Array.isArray(x) && x.every(isText)) &&
    optionalOf(v.importance, (x) => x === null || isNumber(x)) &&
    optionalOf(v.decayExempt, (x) => typeof x === "boolean") &&
    optionalOf(v.outcomeCount, isNumber) &&
    optionalOf(stale, (x) => x === null || hasStrings(x, "reason", "since")) &&
    optionalOf(v.deletedAt, (x) => x === null || isText(x)) &&
    optionalOf(v.createdAt, isText);
  if (!ok) return null;
  const origin = v.origin as { contextId: string; name?: string | null } | null | undefined;
  const record: MemoryRecord = {
    ...(v as Record<string, unknown>),
    id: v.id,
    content: v.content,
    sourceType: v.sourceType,
    status: v.status,
    scope: v.scope,
    projectId: (v.projectId as string | null | undefined) ?? null,
    tags: (v.tags as string[] | undefined) ?? [],
    importance: (v.importance as number | null | undefined) ?? null,
    decayExempt: (v.decayExempt as boolean | undefined) ?? false,
    stale: (stale as MemoryRecord["stale"] | undefined) ?? null,
    deletedAt: (v.deletedAt as string | null | undefined) ?? null,
    createdAt: (v.createdAt as string | undefined) ?? "",
  };
  if (absent(origin)) delete record.origin;
  else record.origin = { contextId: origin!.contextId, name: origin!.name ?? null };
  return record;
}

/** Every item a memory, or null: the review queue's whole-report check, run in slices. */
export const toMemoryRecordsInSlices = async (v: unknown): Promise<MemoryRecord[] | null> =>
  Array.isArray(v) ? inSlices(v, (item) => toMemoryRecord(item) ?? stopWalk) : null;

// Applied to records already shaped, where null stands for one that was not a memory.
const isShaped = <T,>(r: unknown): r is T => r !== null;
const toRecallHit = (v: unknown): RecallHit | null => (isObject(v) && isNumber(v.score) ? (toMemoryRecord(v) as RecallHit | null) : null);

/** A list read entry by entry: a record that is not a memory is left out and counted; null when not a list. */
export const toMemoryPage = (v: unknown): EntryPage<MemoryRecord> | null => (Array.isArray(v) ? readEntries(v.map(toMemoryRecord), isShaped<MemoryRecord>) : null);

/** Recall hits entry by entry: a hit needs a numeric score besides the members of a memory. */
export const toRecallPage = (v: unknown): EntryPage<RecallHit> | null => (Array.isArray(v) ? readEntries(v.map(toRecallHit), isShaped<RecallHit>) : null);

const isRecallJudge = (v: unknown): v is RecallJudge =>
  hasNumbers(v, "runs24h", "ratedRuns24h", "failedRuns24h") &&
  isRecordOf(v.byStatus24h, isNumber) &&
  hasStringsOrNull(v, "lastRunAt", "lastRatedAt");

export const isMemoryStats: Guard<MemoryStats> = (v): v is MemoryStats =>
  hasNumbers(v, "total") &&
  hasNumbers(v.byScope, "global", "project") &&
  isArrayOf(v.byProject, (p): p is { projectId: string; count: number } => hasStrings(p, "projectId") && hasNumbers(p, "count")) &&
  isRecordOf(v.byStatus, isNumber) &&
  isRecallJudge(v.recallJudge);

export const isMemoryConflict: Guard<MemoryConflict> = (v): v is MemoryConflict =>
  hasStrings(v, "id", "reason") &&
  (absent(v.relation) || isText(v.relation)) &&
  optionalOf(v.tieReason, isText) &&
  hasStrings(v.memory, "content") &&
  hasStrings(v.prior, "content");

const messagingOutcomes: readonly unknown[] = ["acknowledged", "none", "timed-out", "failed"];

export const isConflictResolution: Guard<MemoryConflictResolution> = (v): v is MemoryConflictResolution =>
  hasStrings(v, "id", "resolution") && messagingOutcomes.includes(v.messaging) && isObject(v.memory) && isObject(v.prior);

export const isRejudgeReport = (v: unknown): v is Omit<RejudgeReport, "firstError"> =>
  hasBooleans(v, "dryRun") &&
  hasNumbers(v, "scanned", "approved", "rejected", "stillPending", "failed") &&
  hasNumbers(v.conflicts, "scanned", "superseded", "ties", "kept", "failed", "unavailable");

export const isRememberAnswer: Guard<RememberAnswer> = (v): v is RememberAnswer => {
  if (!isObject(v)) return false;
  if (v.stored === false) return isText(v.reason);
  return v.stored === true && hasStrings(v.memory, "status") && isValidOrigin(v.memory.origin);
};

const undisposedLine = /^rejudge:\s*\d+\s+(?:memory\(ies\)|conflict pair\(s\))\s+left undisposed:\s*(.*)$/;

/** The reason of the first "left undisposed" line, else the whole error output, else null. */
export function rejudgeFirstError(stderr: string): string | null {
  for (const line of stderr.split(/\r?\n/)) {
    const match = undisposedLine.exec(line.trim());
    if (match) return (match[1] ?? "").trim();
  }
  const whole = stderr.trim();
  return whole === "" ? null : whole;
}

export interface Summary {
  kind: "success" | "error";
  message: string;
}

export function rejudgeSummary(report: RejudgeReport): Summary {
  const { conflicts: c, dryRun } = report;
  if (report.failed > 0 || c.failed > 0) {
    const parts = [
      ...(report.failed > 0 ? [`${report.failed} of ${report.scanned} memories`] : []),
      ...(c.failed > 0 ? [`${c.failed} of ${c.scanned} conflict pairs`] : []),
    ].join(" and ");
    const first = report.firstError ? ` First error: ${report.firstError}` : "";
    return { kind: "error", message: `Rejudge left ${parts} undisposed. The judge is probably unavailable; run \`foreman up ollama\`.${first}` };
  }
  if (report.scanned === 0 && c.scanned === 0)
    return {
      kind: "success",
      message: dryRun
        ? "Preview: the review queue is already empty, so a rejudge would have nothing to do."
        : "The review queue was already empty; nothing to rejudge.",
    };
  const conflictPart =
    c.scanned === 0
      ? ""
      : dryRun
        ? ` Over ${c.scanned} held conflict pairs: would supersede ${c.superseded}, would tie ${c.ties}, would keep ${c.kept}.`
        : ` Reclassified ${c.scanned} held conflict pairs: ${c.superseded} superseded, ${c.ties} ties, ${c.kept} kept.`;
  return {
    kind: "success",
    message: dryRun
      ? `Preview over ${report.scanned} memories: would approve ${report.approved}, would reject ${report.rejected}, would leave ${report.stillPending} still pending, ${report.failed} failed.${conflictPart} Nothing was written.`
      : `Rejudged ${report.scanned} memories: ${report.approved} approved, ${report.rejected} rejected, ${report.stillPending} still pending, ${report.failed} failed.${conflictPart}`,
  };
}
