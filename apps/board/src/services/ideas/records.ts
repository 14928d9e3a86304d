// The ideas program's records as the board reads them, and the shape checks
// of its structured reports.
import {
  hasBooleans,
  hasNumbers,
  hasNumbersOrNull,
  hasStrings,
  hasStringsOrNull,
  isArrayOf,
  isObject,
  textOrNull,
  type Guard,
} from "../../bridge/guards";

export type IdeaKind = "feature" | "process" | "rule-gap";
export type IdeaScope = "global" | "project";
export type IdeaStatus = "open" | "promoted" | "dismissed" | "merged";

export const ideaKinds: readonly IdeaKind[] = ["feature", "process", "rule-gap"];
export const ideaStatuses: readonly IdeaStatus[] = ["open", "promoted", "dismissed", "merged"];

export interface IdeaOrigin {
  prUrl?: string;
  implementAttempts?: number;
  selfReviewAttempts?: number;
  reviewAttempts?: number;
  unpredictedPath?: boolean;
}

export interface Idea {
  id: string;
  prompt: string;
  kind: IdeaKind;
  scope: IdeaScope;
  projectId: string | null;
  contextId: string | null;
  files: string[];
  impact: number | null;
  effort: number | null;
  impactSource: string | null;
  effortSource: string | null;
  status: IdeaStatus;
  mergedInto: string | null;
  pinned: boolean;
  owner?: string;
  createdAt: string;
  occurrences: number;
  triageState: string | null;
  triageNote?: string | null;
  cullNote?: string | null;
  originId: string | null;
  originKind: "sequence_run" | "dispatch_job" | null;
  origin: IdeaOrigin | null;
  [member: string]: unknown;
}

export interface NewIdea {
  prompt: string;
  kind: IdeaKind;
  scope: IdeaScope;
  files?: readonly string[];
  project?: string;
  impact?: number;
  effort?: number;
}

export interface IdeaPatch {
  prompt?: string;
  impact?: number | null;
  effort?: number | null;
}

export interface IdeaListFilter {
  scope?: string;
  kind?: string;
  project?: string;
  status?: string;
  hasFiles?: boolean;
  originId?: string;
  pinnedOnly?: boolean;
  contextId?: string;
}

export interface GroupingFilter {
  scope?: string;
  kind?: string;
  project?: string;
  status?: string;
}

interface AxisReport {
  unavailable: number;
  dropped: number;
  firstError: string | null;
}

export interface TriageReport {
  dryRun: boolean;
  llmAvailable: boolean;
  scanned: number;
  partitions: number;
  clusters: number;
  distinct: number;
  unavailable: number;
  flagged: number;
  impactsFilled: number;
  impactsAsked: number;
  triagedStamped: number;
  threshold: number;
  merges: { proposed: number; applied: number; skipped: number; failed: number };
  axes: { impact: AxisReport; effort: AxisReport };
  proposedMerges: unknown[];
  flags: unknown[];
  firstError?: string | null;
  [member: string]: unknown;
}

export interface VerifySweepReport {
  dryRun: boolean;
  requested: number;
  targets: number;
  maxRuns: number;
  maxIdeas: number;
  firstError: string | null;
  started: { ideas: number; runId: string }[];
  skipped: { ideas: number; reason: string }[];
  dropped: { ideaId: string; reason: string }[];
  [member: string]: unknown;
}

export type DriftState = "unattributed" | "unchecked" | "deleted" | "moved" | "standing";
const driftStates: readonly unknown[] = ["unattributed", "unchecked", "deleted", "moved", "standing"];

/** A row of a grouping report: the members the grouping panel reads. */
export interface GroupedIdea {
  id: string;
  owner: string;
  createdAt: string;
  occurrences: number;
  impact: number | null;
  effort: number | null;
  impactSource: string | null;
  effortSource: string | null;
  [member: string]: unknown;
}

export interface IdeaSubsystem {
  owner: string;
  total: number;
  byDrift: Record<DriftState, number>;
  ideaIds: string[];
}

export interface IdeaSubsystemsReport {
  generatedAt: string;
  total: number;
  churn: { rootsResolved: number; rootsFailed: number; firstError: string | null };
  subsystems: IdeaSubsystem[];
  ideas: (GroupedIdea & { driftState: DriftState })[];
  [member: string]: unknown;
}

export interface IdeaCategory {
  pseudo: boolean;
  slug: string;
  name: string;
  description: string;
  size: number;
  ideaIds: string[];
  owners: { owner: string; count: number }[];
}

export interface IdeaCategoriesReport {
  generatedAt: string;
  total: number;
  classified: number;
  staleness: { stale: boolean; unclassified: number; unruled: number; share: number; threshold: number };
  categories: IdeaCategory[];
  ideas: GroupedIdea[];
  [member: string]: unknown;
}

export const unattributedOwner = "(unattributed)";

const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === "string");

const isAxis = (v: unknown): v is AxisReport => hasNumbers(v, "unavailable", "dropped") && hasStringsOrNull(v, "firstError");

export const isTriageReport: Guard<TriageReport> = (v): v is TriageReport =>
  hasBooleans(v, "dryRun", "llmAvailable") &&
  hasNumbers(
    v,
    "scanned",
    "partitions",
    "clusters",
    "distinct",
    "unavailable",
    "flagged",
    "impactsFilled",
    "impactsAsked",
    "triagedStamped",
    "threshold",
  ) &&
  hasNumbers(v.merges, "proposed", "applied", "skipped", "failed") &&
  isObject(v.axes) &&
  isAxis(v.axes.impact) &&
  isAxis(v.axes.effort) &&
  Array.isArray(v.proposedMerges) &&
  Array.isArray(v.flags);

export const isVerifySweepReport: Guard<VerifySweepReport> = (v): v is VerifySweepReport =>
  hasBooleans(v, "dryRun") &&
  hasNumbers(v, "requested", "targets", "maxRuns", "maxIdeas") &&
  hasStringsOrNull(v, "firstError") &&
  isArrayOf(v.started, (s): s is { ideas: number; runId: string } => hasNumbers(s, "ideas") && hasStrings(s, "runId")) &&
  isArrayOf(v.skipped, (s): s is { ideas: number; reason: string } => hasNumbers(s, "ideas") && hasStrings(s, "reason")) &&
  isArrayOf(v.dropped, (d): d is { ideaId: string; reason: string } => hasStrings(d, "ideaId", "reason"));

export const isGroupedIdea: Guard<GroupedIdea> = (v): v is GroupedIdea =>
  hasStrings(v, "id", "owner", "createdAt") &&
  hasNumbers(v, "occurrences") &&
  hasNumbersOrNull(v, "impact", "effort") &&
  hasStringsOrNull(v, "impactSource", "effortSource");

const isSubsystem = (v: unknown): v is IdeaSubsystem =>
  hasStrings(v, "owner") &&
  hasNumbers(v, "total") &&
  hasNumbers(v.byDrift, "unattributed", "unchecked", "deleted", "moved", "standing") &&
  isObject(v) &&
  isTextList(v.ideaIds);

/**
 * A grouping report checked in two parts: the report without its ideas, then
 * each idea (the ideas are the whole slice, so the client checks them in slices).
 */
export interface GroupingReportGuard<T extends { ideas: readonly unknown[] }> {
  head: (v: unknown) => v is T;
  idea: (v: unknown) => boolean;
}

export const subsystemsReportGuard: GroupingReportGuard<IdeaSubsystemsReport> = {
  head: (v): v is IdeaSubsystemsReport =>
    hasStrings(v, "generatedAt") &&
    hasNumbers(v, "total") &&
    hasNumbers(v.churn, "rootsResolved", "rootsFailed") &&
    hasStringsOrNull(v.churn, "firstError") &&
    isArrayOf(v.subsystems, isSubsystem) &&
    Array.isArray(v.ideas),
  idea: (i) => isGroupedIdea(i) && driftStates.includes((i as { driftState?: DriftState }).driftState as DriftState),
};

const isCategory = (v: unknown): v is IdeaCategory =>
  hasBooleans(v, "pseudo") &&
  hasStrings(v, "slug", "name", "description") &&
  hasNumbers(v, "size") &&
  isObject(v) &&
  isTextList(v.ideaIds) &&
  isArrayOf(v.owners, (o): o is { owner: string; count: number } => hasStrings(o, "owner") && hasNumbers(o, "count"));

export const categoriesReportGuard: GroupingReportGuard<IdeaCategoriesReport> = {
  head: (v): v is IdeaCategoriesReport =>
    hasStrings(v, "generatedAt") &&
    hasNumbers(v, "total", "classified") &&
    hasBooleans(v.staleness, "stale") &&
    hasNumbers(v.staleness, "unclassified", "unruled", "share", "threshold") &&
    isArrayOf(v.categories, isCategory) &&
    Array.isArray(v.ideas),
  idea: isGroupedIdea,
};

/** A row the view can draw: the members it sorts, filters and keys on. */
export const isIdea: Guard<Idea> = (v): v is Idea =>
  hasStrings(v, "id", "prompt", "kind", "scope", "status", "createdAt") &&
  hasNumbers(v, "occurrences") &&
  hasNumbersOrNull(v, "impact", "effort") &&
  isTextList(v.files);

const originOf = (v: unknown): IdeaOrigin | null => {
  if (!isObject(v)) return null;
  const origin: IdeaOrigin = {};
  if (typeof v.prUrl === "string") origin.prUrl = v.prUrl;
  for (const key of ["implementAttempts", "selfReviewAttempts", "reviewAttempts"] as const) if (typeof v[key] === "number") origin[key] = v[key];
  if (typeof v.unpredictedPath === "boolean") origin.unpredictedPath = v.unpredictedPath;
  return origin;
};

/** A checked idea with its other members as the view reads them: one of another type counts as absent. */
export function readableIdea(idea: Idea): Idea {
  return {
    ...idea,
    projectId: textOrNull(idea.projectId),
    contextId: textOrNull(idea.contextId),
    impactSource: textOrNull(idea.impactSource),
    effortSource: textOrNull(idea.effortSource),
    mergedInto: textOrNull(idea.mergedInto),
    pinned: idea.pinned === true,
    triageState: textOrNull(idea.triageState),
    ...("triageNote" in idea ? { triageNote: textOrNull(idea.triageNote) } : {}),
    ...("cullNote" in idea ? { cullNote: textOrNull(idea.cullNote) } : {}),
    ...("owner" in idea ? { owner: textOrNull(idea.owner) ?? "" } : {}),
    originId: textOrNull(idea.originId),
    originKind: idea.originKind === "sequence_run" || idea.originKind === "dispatch_job" ? idea.originKind : null,
    origin: originOf(idea.origin),
  };
}

export const shortId = (id: string): string => id.slice(0, 8);

