// The library view's pure logic: merging reads, row texts, snippets and the form's rules.
import { byNewest, mergeContextRows, mergeTopByScore, type ContextAnswer } from "../../contexts/fan-out";
import type { ContextId, WriteTargetDecision } from "../../contexts/types";
import { pickContextNotice, refusedGlobalNotice } from "../../contexts/write-target";
import {
  parseTags,
  type LibraryChanges,
  type LibraryDocument,
  type LibrarySearchHit,
  type NewLibraryDocument,
} from "../../services/library/client";
import type { EntryPage } from "../../utils/entries";

export const searchDebounceMs = 250;
export const searchTopCount = 10;
export const splitRatioKey = "board:library-split-ratio";

export type LibraryRow = LibraryDocument & Partial<Pick<LibrarySearchHit, "score" | "rank" | "distance" | "snippet" | "sectionPath">>;

export interface MergedLibrary {
  rows: LibraryRow[];
  scored: boolean;
  /** Each row's id to the context it was read from. */
  contextOf: Map<string, ContextId>;
  /** Rows left out because they failed their check. */
  unreadable: number;
}

const scoreOf = (row: LibraryRow) => (typeof row.score === "number" ? row.score : 0);

/**
 * One list from the answers of the contexts read: with one context read, its
 * rows in the program's order; with several (also when only one of them
 * answered), merged.
 */
export function mergeLibraryAnswers(answers: readonly ContextAnswer<EntryPage<LibraryRow>>[], scored: boolean, contextsRead = answers.length): MergedLibrary {
  const unreadable = answers.reduce((sum, a) => sum + a.value.unreadable, 0);
  const rowAnswers = answers.map((a) => ({ target: a.target, value: a.value.entries }));
  if (contextsRead === 1 && rowAnswers.length === 1) {
    const [only] = rowAnswers as [ContextAnswer<LibraryRow[]>];
    return { rows: only.value, scored, contextOf: new Map(only.value.map((r) => [r.id, only.target.store])), unreadable };
  }
  const merged = scored
    ? mergeTopByScore(rowAnswers, (r) => r.id, scoreOf, searchTopCount)
    : mergeContextRows(rowAnswers, (r) => r.id, byNewest);
  return { rows: merged.rows, scored, contextOf: merged.contextOf, unreadable };
}

export const listFailureText = (searching: boolean, message: string) => `library ${searching ? "search" : "list"} failed, ${message}`;

export function emptyListText(searching: boolean): { title: string; description?: string } {
  return searching ? { title: "No documents match." } : { title: "No documents yet.", description: "Use New document to compose one." };
}

const three = (n: number) => n.toFixed(3);

/** The score line of a search hit: the score, then rank and distance when they are numbers. */
export function hitMetrics(row: LibraryRow): string[] {
  if (typeof row.score !== "number") return [];
  const parts = [`score ${three(row.score)}`];
  if (typeof row.rank === "number") parts.push(`rank ${three(row.rank)}`);
  if (typeof row.distance === "number") parts.push(`dist ${three(row.distance)}`);
  return parts;
}

export const sectionText = (row: LibraryRow) => (row.sectionPath && row.sectionPath.length > 0 ? row.sectionPath.join(" / ") : null);

export interface SnippetPart {
  text: string;
  highlighted: boolean;
}

/** A snippet's runs: text between "<<" and ">>" is highlighted; an unclosed "<<" stays plain. */
export function splitSnippet(snippet: string): SnippetPart[] {
  const parts: SnippetPart[] = [];
  const plain = (text: string) => {
    if (text === "") return;
    const last = parts.at(-1);
    if (last && !last.highlighted) last.text += text;
    else parts.push({ text, highlighted: false });
  };
  let at = 0;
  for (;;) {
    const open = snippet.indexOf("<<", at);
    const close = open < 0 ? -1 : snippet.indexOf(">>", open + 2);
    if (open < 0 || close < 0) {
      plain(snippet.slice(at));
      return parts;
    }
    plain(snippet.slice(at, open));
    const run = snippet.slice(open + 2, close);
    if (run !== "") parts.push({ text: run, highlighted: true });
    at = close + 2;
  }
}

export const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

/** Whether the parsed tags differ from the stored ones in length or at any position. */
export function tagsChanged(stored: readonly string[], parsed: readonly string[]): boolean {
  return stored.length !== parsed.length || stored.some((tag, i) => tag !== parsed[i]);
}

export interface DocumentFormValues {
  title: string;
  category: string;
  format: string;
  scope: string;
  projectId: string;
  tags: string;
  body: string;
}

export const newDocumentValues: DocumentFormValues = {
  title: "",
  category: "note",
  format: "markdown",
  scope: "global",
  projectId: "",
  tags: "",
  body: "",
};

export function editValues(doc: LibraryDocument): DocumentFormValues {
  return {
    ...newDocumentValues,
    title: doc.title,
    category: doc.category,
    format: doc.format,
    scope: doc.scope,
    projectId: doc.projectId ?? "",
    tags: doc.tags.join(", "),
    body: doc.body ?? "",
  };
}

function requiredText(values: DocumentFormValues): string | null {
  if (values.title.trim() === "") return "Title is required.";
  if (values.body.trim() === "") return "Body is required.";
  return null;
}

/** The changes an edit sends, or the text that stops it. */
export function editChanges(doc: LibraryDocument, values: DocumentFormValues): { ok: true; changes: LibraryChanges } | { ok: false; error: string } {
  const missing = requiredText(values);
  if (missing) return { ok: false, error: missing };
  const changes: LibraryChanges = {};
  const title = values.title.trim();
  if (title !== doc.title) changes.title = title;
  if (values.body !== (doc.body ?? "")) changes.body = values.body;
  if (values.category !== doc.category) changes.category = values.category;
  const tags = parseTags(values.tags);
  if (tagsChanged(doc.tags, tags)) changes.tags = tags;
  if (Object.keys(changes).length === 0) return { ok: false, error: "No changes to save." };
  return { ok: true, changes };
}

/** The add request and the context it runs in, or the text that stops it. */
export function createRequest(
  values: DocumentFormValues,
  target: WriteTargetDecision,
  selectedContextId: string | null,
): { ok: true; doc: NewLibraryDocument; contextId: string | null } | { ok: false; error: string } {
  const missing = requiredText(values);
  if (missing) return { ok: false, error: missing };
  if (target.kind === "pick") return { ok: false, error: `${pickContextNotice}.` };
  if (target.kind === "refused") return { ok: false, error: `${refusedGlobalNotice}.` };
  const project = values.scope === "project";
  if (project && values.projectId === "") return { ok: false, error: "Pick a project, or switch scope to global." };
  const doc: NewLibraryDocument = {
    title: values.title.trim(),
    body: values.body,
    category: values.category,
    format: values.format,
    scope: values.scope,
    tags: parseTags(values.tags),
    ...(project ? { projectId: values.projectId } : {}),
  };
  return { ok: true, doc, contextId: target.kind === "context" ? target.contextId : selectedContextId };
}
