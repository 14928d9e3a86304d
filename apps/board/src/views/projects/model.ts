// The projects view's pure logic: the tree, share offers, the edit form's
// changes and the texts of program outcomes.
import type { ContextEntry } from "../../contexts/types";
import { argumentTooLong } from "../../services/argument-limit";
import {
  fullSuiteModes,
  type BindOutcome,
  type CommandSpec,
  type Project,
  type ProjectDraft,
  type RemoveResult,
  type SensitivePathsChange,
  type VerificationChange,
} from "../../services/projects/client";

export const maxPatterns = 100;
export const maxPatternLength = 512;
export const maxTimeoutMs = 3_600_000;
export const defaultFullSuite = "before-review";
export const collapsedKey = "board:projects-collapsed";

// ---- Tree -------------------------------------------------------------------

export interface TreeRow {
  project: Project;
  depth: number;
  hasChildren: boolean;
}

const parentOf = (p: Project) => (typeof p.parentId === "string" ? p.parentId : null);

/** Depth-first rows of the forest; members of a parent cycle become roots after the rest, each once. */
export function projectForest(projects: readonly Project[]): TreeRow[] {
  const ids = new Set(projects.map((p) => p.id));
  const children = new Map<string, Project[]>();
  for (const p of projects) {
    const parent = parentOf(p);
    if (parent === null || !ids.has(parent)) continue;
    const list = children.get(parent) ?? [];
    list.push(p);
    children.set(parent, list);
  }
  const visited = new Set<string>();
  const rows: TreeRow[] = [];
  const walk = (p: Project, depth: number) => {
    if (visited.has(p.id)) return;
    visited.add(p.id);
    const kids = children.get(p.id) ?? [];
    rows.push({ project: p, depth, hasChildren: kids.length > 0 });
    for (const kid of kids) walk(kid, depth + 1);
  };
  for (const p of projects) {
    const parent = parentOf(p);
    if (parent === null || !ids.has(parent)) walk(p, 0);
  }
  for (const p of projects) walk(p, 0);
  return rows;
}

/** The rows shown: a collapsed node hides everything below it. */
export function visibleRows(rows: readonly TreeRow[], collapsed: ReadonlySet<string>): TreeRow[] {
  const shown: TreeRow[] = [];
  let hideBelow: number | null = null;
  for (const row of rows) {
    if (hideBelow !== null && row.depth > hideBelow) continue;
    hideBelow = null;
    shown.push(row);
    if (row.hasChildren && collapsed.has(row.project.id)) hideBelow = row.depth;
  }
  return shown;
}

export function parseCollapsed(stored: string | null): Set<string> {
  if (stored === null) return new Set();
  try {
    const value: unknown = JSON.parse(stored);
    return new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
  } catch {
    return new Set();
  }
}

// ---- Teams and share offers ---------------------------------------------------

export interface Team {
  teamId: string;
  label: string;
  role: "owner" | "admin" | "user";
}

export type ShareOffer = { kind: "sync"; teamId: string; label: string } | { kind: "make"; teams: { teamId: string; label: string }[] };

export function teamsOf(entries: readonly ContextEntry[]): Team[] {
  return entries
    .filter((e) => e.role !== undefined)
    .map((e) => ({ teamId: e.tenantId, label: e.tenantName ?? e.tenantId, role: e.role ?? "user" }));
}

const mayMake = (team: Team) => team.role === "owner" || team.role === "admin";

/** `definitions`: each readable team with its project list, in directory order. */
export function shareOffers(
  projects: readonly Project[],
  teams: readonly Team[],
  definitions: readonly { teamId: string; projects: readonly Project[] }[],
): Map<string, ShareOffer> {
  const offers = new Map<string, ShareOffer>();
  const makers = teams.filter(mayMake).map(({ teamId, label }) => ({ teamId, label }));
  const labelOf = (teamId: string) => teams.find((t) => t.teamId === teamId)?.label ?? teamId;
  for (const p of projects) {
    if (typeof p.gitRemote !== "string" || typeof p.repoSubpath !== "string") continue;
    const match = definitions.find((d) => d.projects.some((q) => q.gitRemote === p.gitRemote && q.repoSubpath === p.repoSubpath));
    if (match) offers.set(p.id, { kind: "sync", teamId: match.teamId, label: labelOf(match.teamId) });
    else if (makers.length > 0) offers.set(p.id, { kind: "make", teams: makers });
  }
  return offers;
}

/** Project ids the team's bindings do not list. */
export function unboundIn(projects: readonly Project[], bound: readonly { projectId: string }[]): string[] {
  const ids = new Set(bound.map((b) => b.projectId));
  return projects.filter((p) => !ids.has(p.id)).map((p) => p.id);
}

// ---- Names, root, slug ---------------------------------------------------------

export interface ProjectForm {
  name: string;
  root: string;
  slug: string;
  codeIndexable: boolean;
  docsGlob: string;
}

export function formOf(project: Project | null): ProjectForm {
  if (project === null) return { name: "", root: "", slug: "", codeIndexable: true, docsGlob: "" };
  return {
    name: project.name,
    root: project.root,
    slug: project.slug,
    codeIndexable: project.codeIndexable,
    docsGlob: typeof project.docsGlob === "string" ? project.docsGlob : "",
  };
}

export function formError(form: ProjectForm): string | null {
  if (form.name.trim() === "") return "Name is required.";
  if (form.root.trim() === "") return "Root path is required.";
  return (
    argumentTooLong("Name", form.name) ??
    argumentTooLong("Root path", form.root) ??
    argumentTooLong("Slug", form.slug) ??
    argumentTooLong("Docs glob", form.docsGlob)
  );
}

export function addDraft(form: ProjectForm): ProjectDraft {
  const draft: ProjectDraft = { name: form.name.trim(), root: form.root.trim(), codeIndexable: form.codeIndexable };
  if (form.slug.trim() !== "") draft.slug = form.slug.trim();
  if (form.docsGlob.trim() !== "") draft.docsGlob = form.docsGlob.trim();
  return draft;
}

/** Every field of the form: a blank slug keeps the current one; an emptied docs glob is sent as empty, which clears it. */
export function updateDraft(project: Project, form: ProjectForm): ProjectDraft {
  return {
    name: form.name.trim(),
    root: form.root.trim(),
    slug: form.slug.trim() || project.slug,
    codeIndexable: form.codeIndexable,
    docsGlob: form.docsGlob.trim(),
  };
}

// ---- Verification --------------------------------------------------------------

export type FullSuiteMode = (typeof fullSuiteModes)[number];
export type CommandChoice = "detect" | "none" | "custom";

export interface VerificationDraft {
  fullSuite: FullSuiteMode;
  /** The operator chose a mode in the select (the one shown at first is only what is stored, or the default). */
  fullSuitePicked: boolean;
  fullSuiteCheck: string;
  testChoice: CommandChoice;
  testLines: string;
  installChoice: CommandChoice;
  installLines: string;
  timeoutChoice: "default" | "custom";
  timeoutMs: string;
  sensitiveLines: string;
}

const isMode = (v: unknown): v is FullSuiteMode => (fullSuiteModes as readonly unknown[]).includes(v);

/** A stored command: null when unset, else its words. */
export function storedCommand(value: unknown): string[] | null {
  return Array.isArray(value) ? value.map(String) : null;
}

const storedPatterns = (p: Project) => (Array.isArray(p.sensitivePaths) ? p.sensitivePaths.map(String) : []);
const storedTimeout = (p: Project) => (typeof p.testTimeoutMs === "number" ? p.testTimeoutMs : null);
const storedCheck = (p: Project) => (typeof p.fullSuiteCheck === "string" ? p.fullSuiteCheck : null);

/** The mode the select shows: the stored one when recognised, else the default. */
const shownFullSuite = (p: Project): FullSuiteMode => (isMode(p.fullSuite) ? p.fullSuite : defaultFullSuite);

function choiceOf(command: string[] | null): { choice: CommandChoice; lines: string } {
  if (command === null) return { choice: "detect", lines: "" };
  if (command.length === 0) return { choice: "none", lines: "" };
  return { choice: "custom", lines: command.join("\n") };
}

export function verificationDraftOf(p: Project): VerificationDraft {
  const test = choiceOf(storedCommand(p.testCommand));
  const install = choiceOf(storedCommand(p.installCommand));
  const timeout = storedTimeout(p);
  return {
    fullSuite: shownFullSuite(p),
    fullSuitePicked: false,
    fullSuiteCheck: storedCheck(p) ?? "",
    testChoice: test.choice,
    testLines: test.lines,
    installChoice: install.choice,
    installLines: install.lines,
    timeoutChoice: timeout === null ? "default" : "custom",
    timeoutMs: timeout === null ? "" : String(timeout),
    sensitiveLines: storedPatterns(p).join("\n"),
  };
}

type Step<T> = { ok: true; change: T | null } | { ok: false; error: string };
const same = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function commandChange(label: string, choice: CommandChoice, lines: string, stored: string[] | null): Step<CommandSpec> {
  if (choice === "detect") return { ok: true, change: stored === null ? null : { kind: "detect" } };
  if (choice === "none") return { ok: true, change: stored !== null && stored.length === 0 ? null : { kind: "none" } };
  if (stored !== null && lines === stored.join("\n")) return { ok: true, change: null };
  const argv = lines.split("\n").filter((line) => line.trim() !== "");
  if (argv.length === 0) return { ok: false, error: `${label}: enter at least one argument, one per line, or choose None.` };
  const tooLong = argv.map((word) => argumentTooLong(`${label}: an argument`, word)).find((text) => text !== null);
  if (tooLong) return { ok: false, error: tooLong };
  if (stored !== null && same(argv, stored)) return { ok: true, change: null };
  return { ok: true, change: { kind: "custom", argv } };
}

/** A change to the default is `{ value: null }`. */
export function timeoutChange(choice: "default" | "custom", text: string, stored: number | null): Step<{ value: number | null }> {
  if (choice === "default") return { ok: true, change: stored === null ? null : { value: null } };
  const trimmed = text.trim();
  const value = /^\d+$/.test(trimmed) ? Number(trimmed) : NaN;
  if (!(value >= 1 && value <= maxTimeoutMs))
    return { ok: false, error: `Test timeout: enter a whole number of milliseconds from 1 to ${maxTimeoutMs} (got ${trimmed === "" ? "nothing" : trimmed}).` };
  return { ok: true, change: value === stored ? null : { value } };
}

const normalisePattern = (line: string) => line.trim().replace(/^(\.\/)+/, "");

/** The first rule a pattern list breaks, or null. */
export function patternProblem(patterns: readonly string[]): string | null {
  if (patterns.length > maxPatterns) return `at most ${maxPatterns} patterns (got ${patterns.length})`;
  const seen = new Set<string>();
  for (const p of patterns) {
    if (p === "") return "a pattern must not be empty";
    if (p.length > maxPatternLength) return `a pattern must be at most ${maxPatternLength} characters (got ${p.length})`;
    if (/[\n\r\0]/.test(p)) return `a pattern must be one line (got ${JSON.stringify(p)})`;
    if (p.startsWith("/")) return `a pattern is relative to the project root, so it must not start with / (got ${p})`;
    if (p.split("/").includes("..")) return `a pattern must not climb out of the project root with .. (got ${p})`;
    if (/[?[\]]/.test(p)) return `only * and ** are wildcards; ? and [...] would match literally (got ${p})`;
    if (seen.has(p)) return `a pattern appears twice (got ${p})`;
    seen.add(p);
  }
  return null;
}

export function sensitiveChange(lines: string, stored: string[]): Step<SensitivePathsChange> {
  if (lines === stored.join("\n")) return { ok: true, change: null };
  const patterns = lines.split("\n").filter((l) => l.trim() !== "").map(normalisePattern);
  if (same(patterns, stored)) return { ok: true, change: null };
  if (patterns.length === 0) return { ok: true, change: { kind: "clear" } };
  const problem = patternProblem(patterns);
  if (problem !== null) return { ok: false, error: `Sensitive paths: ${problem}.` };
  return { ok: true, change: { kind: "set", patterns } };
}

export interface ProjectChanges {
  verification: VerificationChange | null;
  install: CommandSpec | null;
  sensitive: SensitivePathsChange | null;
}

export const hasChanges = (c: ProjectChanges) => c.verification !== null || c.install !== null || c.sensitive !== null;

/**
 * The verification settings the draft changes. A full-suite mode the operator
 * picked counts as changed against the stored one, so "before-review" can be
 * stored on a project without a mode; an untouched select sends nothing, so a
 * save never writes the default shown over a mode the board does not know.
 */
export function verificationChanges(p: Project, d: VerificationDraft): { ok: true; changes: ProjectChanges } | { ok: false; error: string } {
  const test = commandChange("Test command", d.testChoice, d.testLines, storedCommand(p.testCommand));
  if (!test.ok) return test;
  const install = commandChange("Install command", d.installChoice, d.installLines, storedCommand(p.installCommand));
  if (!install.ok) return install;
  const timeout = timeoutChange(d.timeoutChoice, d.timeoutMs, storedTimeout(p));
  if (!timeout.ok) return timeout;
  const sensitive = sensitiveChange(d.sensitiveLines, storedPatterns(p));
  if (!sensitive.ok) return sensitive;

  const verification: VerificationChange = {};
  if (d.fullSuitePicked && d.fullSuite !== p.fullSuite) verification.fullSuite = d.fullSuite;
  if (d.fullSuite === "ci") {
    const check = d.fullSuiteCheck.trim() || null;
    if (check !== storedCheck(p)) verification.fullSuiteCheck = check;
  }
  if (timeout.change !== null) verification.testTimeoutMs = timeout.change.value;
  if (test.change !== null) verification.testCommand = test.change;
  return {
    ok: true,
    changes: {
      verification: Object.keys(verification).length > 0 ? verification : null,
      install: install.change,
      sensitive: sensitive.change,
    },
  };
}

// ---- Outcome texts -------------------------------------------------------------

export function removedToast(result: Pick<RemoveResult, "cleanup" | "cleanupAfterDays">): { tone: "success" | "warning"; text: string } {
  switch (result.cleanup) {
    case "started":
      return { tone: "success", text: "Project removed. Knowledge cleanup started; its result arrives as a notification." };
    case "not-started":
      return { tone: "warning", text: "Project removed, but its knowledge cleanup could not be started." };
    case "kept":
      return { tone: "success", text: "Project removed. Its knowledge is kept." };
    case "gateway-sweep": {
      const after = typeof result.cleanupAfterDays === "number" ? `${result.cleanupAfterDays} days` : "its retention";
      return { tone: "success", text: `Project removed. The team gateway cleans its knowledge after ${after}.` };
    }
    default:
      return { tone: "success", text: "Project removed." };
  }
}

export function bindOutcomeText(outcome: BindOutcome, root: string): string {
  switch (outcome) {
    case "bound":
      return `Bound at ${root}.`;
    case "already-bound":
      return `Already bound on this machine at ${root}.`;
    case "missing-subpath":
      return `Not bound: the checkout has no directory at ${root}.`;
    case "ambiguous":
      return `Not bound: another shared project expects ${root} too.`;
    case "root-taken":
      return `Not bound: another project is already bound at ${root}.`;
  }
}

export interface ImportCounts {
  imported: number;
  updated: number;
  skipped: number;
  failed: number;
}

export function importToast(c: ImportCounts): { tone: "success" | "warning"; text: string } {
  const text = `Docs imported, ${c.imported} imported, ${c.updated} updated, ${c.skipped} skipped`;
  return c.failed > 0 ? { tone: "warning", text: `${text}, ${c.failed} failed (see orlim-library import output)` } : { tone: "success", text };
}
