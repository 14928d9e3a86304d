// What the brain view derives from search answers: merging across contexts,
// what a hit opens, and the texts of its rows.
import { mergeContextRows, mergeTopByScore, type ContextAnswer, type NameOf } from "../../contexts/fan-out";
import type { ContextId } from "../../contexts/types";
import type { BrainSearchResult, CodeExport, CodeFile, RankedHit } from "../../services/brain/client";

export const searchDebounceMs = 300;
export const mergedHitLimit = 10;
const exportsShown = 6;

export const hitKey = (hit: Pick<RankedHit, "source" | "id">) => `${hit.source}:${hit.id}`;

export interface MergedSearch {
  result: BrainSearchResult;
  /** Each ranked hit's key to the store its answer came from. */
  contextOf: Map<string, ContextId>;
}

export function mergeBrainAnswers(answers: readonly ContextAnswer<BrainSearchResult>[], nameOf: NameOf): MergedSearch | null {
  const [first] = answers;
  if (!first) return null;
  if (answers.length === 1) {
    return { result: first.value, contextOf: new Map(first.value.ranked.map((hit) => [hitKey(hit), first.target.store])) };
  }
  const ranked = mergeTopByScore(
    answers.map((a) => ({ target: a.target, value: a.value.ranked })),
    hitKey,
    (hit) => hit.score,
    mergedHitLimit,
  );
  const code = mergeContextRows(
    answers.map((a) => ({ target: a.target, value: a.value.code })),
    (file) => file.id,
  );
  return {
    result: {
      query: first.value.query,
      partial: answers.some((a) => a.value.partial),
      ranked: ranked.rows,
      code: code.rows,
      directives: answers.find((a) => a.value.directives !== null)?.value.directives ?? null,
      errors: answers.flatMap((a) => a.value.errors.map((e) => ({ ...e, message: `${nameOf(a.target.store)}: ${e.message}` }))),
    },
    contextOf: ranked.contextOf,
  };
}

export type BrainSelection =
  | { kind: "library"; id: string; title: string | null; contextId: ContextId }
  | { kind: "memory"; id: string; contextId: ContextId }
  | { kind: "code"; file: CodeFile };

/** A global hit lives in the store of global entries, whichever answer brought it. */
export function hitSelection(hit: RankedHit, contextOf: ReadonlyMap<string, ContextId>, globalStore: ContextId): BrainSelection {
  const contextId = hit.scope === "global" ? globalStore : (contextOf.get(hitKey(hit)) ?? null);
  if (hit.source === "library") return { kind: "library", id: hit.id, title: typeof hit.title === "string" ? hit.title : null, contextId };
  return { kind: "memory", id: hit.id, contextId };
}

export function isSelectedHit(hit: RankedHit, selection: BrainSelection | null): boolean {
  if (selection === null || selection.kind === "code") return false;
  return selection.id === hit.id && (selection.kind === "library") === (hit.source === "library");
}

export const selectionKey = (selection: BrainSelection) => (selection.kind === "code" ? `code:${selection.file.id}` : `${selection.kind}:${selection.id}`);

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function partialNote(result: Pick<BrainSearchResult, "partial" | "errors">): string | null {
  if (!result.partial || result.errors.length === 0) return null;
  const listed = result.errors.map((e) => `${e.source} (${e.message})`).join("; ");
  return `partial result, ${plural(result.errors.length, "source")} skipped: ${listed}`;
}

export function noRankedText(errorCount: number): string {
  return errorCount === 0 ? "No ranked hits." : `No ranked hits, ${plural(errorCount, "source")} degraded; see warnings above.`;
}

export const similarityText = (similarity: number | null) => (similarity === null ? "—" : `sim ${Math.round(similarity * 100)}%`);

export const scoreText = (score: number) => ` · score ${score.toFixed(3)}`;

/** A display field of a hit or a code file as shown: a text, or nothing when it is not one. */
export const shownText = (v: unknown): string => (typeof v === "string" ? v : "");

export function codeMatches(file: Pick<CodeFile, "filePath" | "exports">, query: string): { path: boolean; symbol: boolean } {
  const needle = query.trim().toLowerCase();
  if (needle === "") return { path: false, symbol: false };
  const exports = Array.isArray(file.exports) ? file.exports : [];
  return {
    path: shownText(file.filePath).toLowerCase().includes(needle),
    symbol: exports.some((e) => shownText(e?.name).toLowerCase().includes(needle)),
  };
}

export function exportsLine(exports: readonly CodeExport[] | undefined): string {
  const names = (Array.isArray(exports) ? exports : []).map((e) => shownText(e?.name));
  if (names.length === 0) return "—";
  const rest = names.length - exportsShown;
  return `exports: ${names.slice(0, exportsShown).join(", ")}${rest > 0 ? ` (+${rest})` : ""}`;
}

/** The read-only badge's title: the apps this screen only reads. */
export function readOnlyTitle(apps: readonly string[]): string {
  return `This screen only reads: ${apps.join(", ")}`;
}
