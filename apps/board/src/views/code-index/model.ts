// The code-index view's pure parts: one context's read, the merge across
// contexts, the table rows and the texts.
import { failWith, ok, type Result } from "../../bridge/result";
import type { ContextAnswer, InventoryEntry } from "../../contexts";
import { codeIndexStatus, type CodeIndexStatus, type ForgetResult, type ReindexResult } from "../../services/code-index/client";
import { projectList, type Project } from "../../services/projects/client";

export interface ContextIndex {
  projects: Project[];
  statuses: CodeIndexStatus[];
}

export async function readCodeIndexContext(contextId: string | null): Promise<Result<ContextIndex>> {
  const options = contextId === null ? undefined : { contextId };
  const [projects, statuses] = await Promise.all([projectList(options), codeIndexStatus(options)]);
  if (!projects.ok) return failWith(`project list failed, ${projects.error.message}`);
  if (!statuses.ok) return failWith(`code-index status failed, ${statuses.error.message}`);
  return ok({ projects: projects.value, statuses: statuses.value });
}

export interface MergedIndex {
  projects: Project[];
  statuses: Map<string, CodeIndexStatus>;
  /** Each project's context, which its actions run in. */
  targetOf: Map<string, InventoryEntry>;
}

/** Projects by id and statuses by project id; the first context in inventory order wins. */
export function mergeCodeIndex(answers: readonly ContextAnswer<ContextIndex>[]): MergedIndex {
  const projects: Project[] = [];
  const statuses = new Map<string, CodeIndexStatus>();
  const targetOf = new Map<string, InventoryEntry>();
  for (const answer of answers) {
    for (const project of answer.value.projects) {
      if (targetOf.has(project.id)) continue;
      targetOf.set(project.id, answer.target);
      projects.push(project);
    }
    for (const status of answer.value.statuses) if (!statuses.has(status.projectId)) statuses.set(status.projectId, status);
  }
  return { projects, statuses, targetOf };
}

export interface IndexRow {
  project: Project;
  status: CodeIndexStatus | null;
  target: InventoryEntry | undefined;
}

/** The indexable projects in merged order; a status without its project is ignored. */
export function indexRows(merged: MergedIndex): IndexRow[] {
  return merged.projects
    .filter((p) => p.codeIndexable)
    .map((project) => ({ project, status: merged.statuses.get(project.id) ?? null, target: merged.targetOf.get(project.id) }));
}

export function noRowsText(merged: MergedIndex): string {
  return merged.projects.length === 0
    ? "No projects registered, add one in the Projects screen first."
    : "No indexable projects, toggle code-indexing on a project in the Projects screen.";
}

export type RowAction = "reindex" | "forget";

// Each action names itself: a failed forget is no failed reindex.
export const rowFailureText = (action: RowAction, message: string): string => `${action} failed, ${message}`;

export const reindexedText = (name: string, r: ReindexResult): string =>
  `Reindexed ${name}, ${r.indexed} indexed, ${r.skipped} skipped, ${r.removed} removed`;

export const forgotText = (name: string, r: ForgetResult): string => `Forgot ${name} index, ${r.filesRemoved} files removed`;
