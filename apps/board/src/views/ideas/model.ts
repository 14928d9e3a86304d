// Pure rules of the ideas view: ranking, the visible list, the sweep plan,
// the bulk drafts, the forms' checks and the texts built from reports.
import type { FinishedVerification, VerificationState } from "../../services/ideas/activity";
import { unattributedOwner, type Idea, type IdeaPatch, type IdeaSubsystem, type NewIdea } from "../../services/ideas/records";
import { parseAffectedFiles } from "../../services/ideas/outcomes";

export const DEBOUNCE_MS = 200;

export type IdeaSort = "quadrant" | "impact" | "recurring" | "newest" | "oldest";

export const sortOptions: readonly { value: IdeaSort; label: string }[] = [
  { value: "quadrant", label: "Impact per effort" },
  { value: "impact", label: "Highest impact" },
  { value: "recurring", label: "Most seen" },
  { value: "newest", label: "Newest" },
  { value: "oldest", label: "Oldest" },
];

export const statusOptions = [
  { value: "open", label: "Open" },
  { value: "promoted", label: "Promoted" },
  { value: "dismissed", label: "Dismissed" },
  { value: "merged", label: "Merged" },
  { value: "", label: "All" },
] as const;

export const kindOptions = [
  { value: "", label: "All" },
  { value: "feature", label: "Feature" },
  { value: "process", label: "Process" },
  { value: "rule-gap", label: "Rule gap" },
] as const;

export function ideaPriorityScore(idea: Pick<Idea, "impact" | "effort">): number {
  if (idea.impact === null) return Number.NEGATIVE_INFINITY;
  return idea.impact / ((idea.effort ?? 0.5) + 0.5);
}

const newestFirst = (a: Idea, b: Idea) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0);

function descending(a: number, b: number): number {
  if (a === b) return 0;
  return a > b ? -1 : 1;
}

const sortKeys: Partial<Record<IdeaSort, (i: Idea) => number>> = {
  quadrant: ideaPriorityScore,
  impact: (i) => i.impact ?? Number.NEGATIVE_INFINITY,
  recurring: (i) => i.occurrences,
};

export function sortIdeas(ideas: readonly Idea[], sort: IdeaSort): Idea[] {
  const key = sortKeys[sort];
  if (key === undefined) return [...ideas].sort(sort === "newest" ? newestFirst : (a, b) => newestFirst(b, a));
  // Each idea's key worked out once, not twice per comparison.
  const keyed = ideas.map((idea) => ({ idea, key: key(idea) }));
  keyed.sort((a, b) => descending(a.key, b.key) || newestFirst(a.idea, b.idea));
  return keyed.map((k) => k.idea);
}

const needleOf = (text: string) => text.trim().toLowerCase();

export const matchesText = (prompt: string, text: string): boolean => {
  const needle = needleOf(text);
  return needle === "" || prompt.toLowerCase().includes(needle);
};

export function visibleIdeas(ideas: readonly Idea[], text: string, sort: IdeaSort): Idea[] {
  const needle = needleOf(text);
  return sortIdeas(needle === "" ? ideas : ideas.filter((i) => i.prompt.toLowerCase().includes(needle)), sort);
}

export type Activity = "processing" | "verifying" | null;

export function activityOf(id: string, processing: ReadonlySet<string>, verification: VerificationState): Activity {
  if (processing.has(id)) return "processing";
  if (verification.coveredIds.has(id)) return "verifying";
  return null;
}

// Verification sweep

export const sweepCapMin = 1;
export const sweepCapMax = 100;
export const sweepCapDefault = 25;

/** The cap as typed: floored and held to 1–100; anything that is not a number is 1. */
export function clampSweepCap(text: string): number {
  const n = Math.floor(Number(text.trim() === "" ? Number.NaN : text));
  if (!Number.isFinite(n) || n < sweepCapMin) return sweepCapMin;
  return Math.min(n, sweepCapMax);
}

export interface SweepPlan {
  source: "selection" | "filter";
  sourceCount: number;
  eligible: number;
  sweptIds: string[];
  scopes: { scope: string; count: number }[];
  overCap: number;
  notOpen: number;
  inFlight: number;
}

export function sweepPlan(
  selected: readonly Idea[],
  visible: readonly Idea[],
  cap: number,
  coveredIds: ReadonlySet<string>,
  scopeLabel: (idea: Idea) => string,
): SweepPlan {
  const source = selected.length > 0 ? "selection" : "filter";
  const rows = source === "selection" ? selected : visible;
  const open = rows.filter((i) => i.status === "open");
  const waiting = open.filter((i) => !coveredIds.has(i.id));
  const swept = waiting.slice(0, cap);
  const scopes = new Map<string, number>();
  for (const idea of swept) {
    const scope = scopeLabel(idea);
    scopes.set(scope, (scopes.get(scope) ?? 0) + 1);
  }
  return {
    source,
    sourceCount: rows.length,
    eligible: open.length,
    sweptIds: swept.map((i) => i.id),
    scopes: [...scopes].map(([scope, count]) => ({ scope, count })),
    overCap: waiting.length - swept.length,
    notOpen: rows.length - open.length,
    inFlight: open.length - waiting.length,
  };
}

// Working set and scores

export type Draft<T> = { kind: "blocked"; reason: string } | { kind: "ready"; value: T };

export function pinDraft(selected: readonly Idea[], pinned: boolean): Draft<string[]> {
  if (selected.length === 0) return { kind: "blocked", reason: "nothing is selected" };
  const ids = selected.filter((i) => i.pinned !== pinned).map((i) => i.id);
  if (ids.length === 0) return { kind: "blocked", reason: `every selected idea is already ${pinned ? "pinned" : "unpinned"}` };
  return { kind: "ready", value: ids };
}

type AxisRead = { kind: "blank" } | { kind: "blocked"; reason: string } | { kind: "value"; value: number };

function readAxis(axis: string, text: string): AxisRead {
  const trimmed = text.trim();
  if (trimmed === "") return { kind: "blank" };
  const n = Number(trimmed);
  if (!Number.isFinite(n)) return { kind: "blocked", reason: `${axis} must be a number` };
  if (n < 0 || n > 1) return { kind: "blocked", reason: `${axis} must be between 0 and 1` };
  return { kind: "value", value: n };
}

export function scoreDraft(count: number, impactText: string, effortText: string): Draft<{ impact?: number; effort?: number }> {
  if (count === 0) return { kind: "blocked", reason: "nothing is selected" };
  const impact = readAxis("impact", impactText);
  const effort = readAxis("effort", effortText);
  for (const axis of [impact, effort]) if (axis.kind === "blocked") return axis;
  const patch: { impact?: number; effort?: number } = {};
  if (impact.kind === "value") patch.impact = impact.value;
  if (effort.kind === "value") patch.effort = effort.value;
  if (Object.keys(patch).length === 0) return { kind: "blocked", reason: "enter an impact, an effort, or both" };
  return { kind: "ready", value: patch };
}

export const bulkText = (verb: string, succeeded: number, total: number): string =>
  succeeded === total ? `${verb} ${total} idea(s).` : `${verb} ${succeeded}/${total}; ${total - succeeded} failed.`;

// Forms

export interface NewIdeaFields {
  prompt: string;
  kind: NewIdea["kind"];
  scope: NewIdea["scope"];
  project: string;
  files: string;
  impact: string;
  effort: string;
}

export const emptyNewIdea: NewIdeaFields = { prompt: "", kind: "feature", scope: "global", project: "", files: "", impact: "", effort: "" };

const finite = (text: string): number | null => {
  const n = Number(text.trim());
  return Number.isFinite(n) ? n : null;
};

export function newIdeaFrom(fields: NewIdeaFields): Draft<NewIdea> {
  const prompt = fields.prompt.trim();
  if (prompt === "") return { kind: "blocked", reason: "Prompt is required." };
  if (fields.scope === "project" && fields.project === "") return { kind: "blocked", reason: "Pick a project, or switch scope to global." };
  const idea: NewIdea = { prompt, kind: fields.kind, scope: fields.scope, files: parseAffectedFiles(fields.files) };
  if (fields.scope === "project") idea.project = fields.project;
  if (fields.impact.trim() !== "") {
    const impact = finite(fields.impact);
    if (impact === null) return { kind: "blocked", reason: "Impact must be a number, or blank to leave it for triage." };
    idea.impact = impact;
  }
  if (fields.effort.trim() !== "") {
    const effort = finite(fields.effort);
    if (effort === null || effort < 0 || effort > 1)
      return { kind: "blocked", reason: "Effort must be a number in [0, 1], or blank to leave it for triage." };
    idea.effort = effort;
  }
  return { kind: "ready", value: idea };
}

export interface EditIdeaFields {
  prompt: string;
  impact: string;
  effort: string;
}

export const editFieldsOf = (idea: Idea): EditIdeaFields => ({
  prompt: idea.prompt,
  impact: idea.impact === null ? "" : String(idea.impact),
  effort: idea.effort === null ? "" : String(idea.effort),
});

export function editPatchFrom(idea: Idea, fields: EditIdeaFields): Draft<IdeaPatch> {
  const prompt = fields.prompt.trim();
  if (prompt === "") return { kind: "blocked", reason: "Prompt is required." };
  const patch: IdeaPatch = {};
  if (prompt !== idea.prompt) patch.prompt = prompt;
  if (fields.impact.trim() === "") {
    if (idea.impact !== null) patch.impact = null;
  } else {
    const impact = finite(fields.impact);
    if (impact === null) return { kind: "blocked", reason: "Impact must be a number, or blank to clear it." };
    if (impact !== idea.impact) patch.impact = impact;
  }
  if (fields.effort.trim() === "") {
    if (idea.effort !== null) patch.effort = null;
  } else {
    const effort = finite(fields.effort);
    if (effort === null || effort < 0 || effort > 1) return { kind: "blocked", reason: "Effort must be a number in [0, 1], or blank to clear it." };
    if (effort !== idea.effort) patch.effort = effort;
  }
  if (Object.keys(patch).length === 0) return { kind: "blocked", reason: "No changes to save." };
  return { kind: "ready", value: patch };
}

// Verification strip

export function activeSummary(state: VerificationState): string {
  const covered = state.coveredIds.size;
  const runs = state.active.length;
  return covered === 0 ? `Verifying ideas in ${runs} run(s)` : `Verifying ${covered} idea(s) in ${runs} run(s)`;
}

/** The line of a finished run; `failed` is the red tail. */
export function finishedLine(run: FinishedVerification): { text: string; failed: string; error: boolean } {
  if (run.status !== "succeeded")
    return { text: `Verification run ${run.status}${run.errorMessage ? `: ${run.errorMessage}` : ""}`, failed: "", error: true };
  if (run.batchCount === 0) return { text: "Nothing was eligible to verify", failed: "", error: false };
  const c = run.counts;
  if (c === null) return { text: "Finished, but no verdict counts were reported", failed: "", error: false };
  const head = run.batchCount === null ? "Verified" : `Verified ${run.batchCount} idea(s)`;
  const unruled = c.unruled > 0 ? `, ${c.unruled} not ruled on` : "";
  return {
    text: `${head}: ${c.closed} closed, ${c.proposed} proposed, ${c.unresolved} unresolved${unruled}`,
    failed: c.failed > 0 ? `, ${c.failed} failed` : "",
    error: false,
  };
}

// Grouping

export interface Segment {
  label: string;
  count: number;
  share: number;
  /** The subsystem the segment selects; null for the folded tail. */
  owner: string | null;
  tone: "accent" | "unattributed" | "other";
  opacity: number;
}

export function subsystemSegments(subsystems: readonly IdeaSubsystem[], total: number): Segment[] {
  const share = (count: number) => (total === 0 ? 0 : (count / total) * 100);
  const named = subsystems.filter((s) => s.owner !== unattributedOwner);
  const shown = named.slice(0, 10);
  const rest = named.slice(10);
  const segments: Segment[] = shown.map((s, i) => ({
    label: s.owner,
    count: s.total,
    share: share(s.total),
    owner: s.owner,
    tone: "accent",
    opacity: 1 - i * 0.05,
  }));
  for (const s of subsystems.filter((x) => x.owner === unattributedOwner))
    segments.push({ label: s.owner, count: s.total, share: share(s.total), owner: s.owner, tone: "unattributed", opacity: 1 });
  if (rest.length > 0) {
    const count = rest.reduce((sum, s) => sum + s.total, 0);
    segments.push({ label: `Other (${rest.length} subsystem(s))`, count, share: share(count), owner: null, tone: "other", opacity: 0.5 });
  }
  return segments;
}

export function segmentLabel(segment: Segment): string {
  const text = `${segment.label}: ${segment.count} idea(s), ${segment.share.toFixed(1)}% of the backlog`;
  return segment.owner === null ? `${text}. Too small to draw one by one, so this segment selects nothing.` : text;
}

const sourceWords: Record<string, string> = { operator: "you", verified: "verified", "triage-model": "model", triage: "guess" };

/** "impact 0.50 (you) · effort 0.20 (model)", or "unscored". */
export function scoreSummary(row: { impact: number | null; effort: number | null; impactSource: string | null; effortSource: string | null }): string {
  const parts: string[] = [];
  for (const axis of ["impact", "effort"] as const) {
    const value = row[axis];
    if (value === null) continue;
    const source = row[`${axis}Source`];
    parts.push(`${axis} ${value.toFixed(2)}${source ? ` (${sourceWords[source] ?? source})` : ""}`);
  }
  return parts.length === 0 ? "unscored" : parts.join(" · ");
}

const strongSources = new Set(["operator", "verified"]);

export function scoreTitle(axis: string, source: string | null): string {
  if (source === "operator") return `${axis} set by you`;
  if (source === "verified") return `${axis} verified against the code`;
  return `${axis} estimated from the idea text`;
}

export const isStrongSource = (source: string | null): boolean => source !== null && strongSources.has(source);

export const olderThanDays = (iso: string, days: number, now: number): boolean => {
  const at = Date.parse(iso);
  return Number.isFinite(at) && now - at > days * 86_400_000;
};

export type GroupingMode = "subsystem" | "category";

/** The ideas of the chosen group that the list also holds and the filter text matches, in report order. */
export function groupIdeaIds(
  mode: GroupingMode,
  report: { subsystems?: readonly IdeaSubsystem[]; categories?: readonly { slug: string; ideaIds: readonly string[] }[]; ideas: readonly { id: string; owner: string }[] },
  group: string | null,
  known: ReadonlyMap<string, Idea>,
  text: string,
): string[] {
  if (group === null) return [];
  let ids: readonly string[];
  if (mode === "subsystem") ids = report.ideas.filter((i) => i.owner === group).map((i) => i.id);
  else {
    const inReport = new Set(report.ideas.map((i) => i.id));
    ids = (report.categories?.find((c) => c.slug === group)?.ideaIds ?? []).filter((id) => inReport.has(id));
  }
  return [...new Set(ids)].filter((id) => {
    const idea = known.get(id);
    return idea !== undefined && matchesText(idea.prompt, text);
  });
}
