// The library program's records: shape guards and the pure helpers of its client.
import { hasNumbers, hasStringArrays, hasStrings, isObject, type Guard } from "../../bridge/guards";

export const LIBRARY_CATEGORIES = ["rnd", "decision", "project-doc", "note", "rule"] as const;
export const LIBRARY_FORMATS = ["markdown", "html"] as const;
export const LIBRARY_SCOPES = ["global", "project"] as const;
export const DEFAULT_DOCS_GLOB = "docs/**/*.md";

export type LibraryCategory = (typeof LIBRARY_CATEGORIES)[number];
export type LibraryFormat = (typeof LIBRARY_FORMATS)[number];
export type LibraryScope = (typeof LIBRARY_SCOPES)[number];

export interface LibraryDocument {
  id: string;
  title: string;
  category: string;
  format: string;
  scope: string;
  projectId: string | null;
  tags: string[];
  updatedAt: string;
  createdAt: string;
  body?: string;
  sourcePath?: string | null;
  [member: string]: unknown;
}

export interface LibrarySearchHit extends LibraryDocument {
  score: number;
  rank: number | null;
  distance: number | null;
  snippet: string;
  sectionPath: string[];
}

export interface LibraryStoreReceipt {
  stored: true;
  documentId: string;
  title: string;
  scope: LibraryScope;
  category: LibraryCategory;
  format: LibraryFormat;
  projectId: string | null;
  bodyBytes: number;
}

export interface LibraryImportReport {
  imported: number;
  updated: number;
  skipped: number;
  failed: number;
}

const oneOf = (list: readonly string[], v: unknown) => typeof v === "string" && list.includes(v);
const textOrNull = (v: unknown) => v === null || typeof v === "string";
const numberOrNull = (v: unknown) => v === null || (typeof v === "number" && Number.isFinite(v));

// Members the list and detail read; anything else the program adds passes through.
export const isLibraryDocument: Guard<LibraryDocument> = (v): v is LibraryDocument =>
  hasStrings(v, "id", "title", "category", "format", "scope", "updatedAt", "createdAt") &&
  hasStringArrays(v, "tags") &&
  (v.projectId === undefined || textOrNull(v.projectId)) &&
  (v.body === undefined || typeof v.body === "string") &&
  (v.sourcePath === undefined || textOrNull(v.sourcePath));

/** A document as "get" prints it: with its body. */
export const isFullLibraryDocument: Guard<LibraryDocument & { body: string }> = (v): v is LibraryDocument & { body: string } =>
  isLibraryDocument(v) && typeof v.body === "string";

export const isLibrarySearchHit: Guard<LibrarySearchHit> = (v): v is LibrarySearchHit =>
  isLibraryDocument(v) &&
  typeof v.score === "number" &&
  Number.isFinite(v.score) &&
  numberOrNull(v.rank) &&
  numberOrNull(v.distance) &&
  typeof v.snippet === "string" &&
  hasStringArrays(v, "sectionPath");

export const isLibraryStoreReceipt: Guard<LibraryStoreReceipt> = (v): v is LibraryStoreReceipt =>
  isObject(v) &&
  v.stored === true &&
  hasStrings(v, "documentId", "title", "scope", "category", "format") &&
  oneOf(LIBRARY_SCOPES, v.scope) &&
  oneOf(LIBRARY_CATEGORIES, v.category) &&
  oneOf(LIBRARY_FORMATS, v.format) &&
  (v.scope === "global" ? v.projectId === null : typeof v.projectId === "string") &&
  Number.isSafeInteger(v.bodyBytes) &&
  (v.bodyBytes as number) >= 0;

export const isLibraryImportReport: Guard<LibraryImportReport> = (v): v is LibraryImportReport =>
  hasNumbers(v, "imported", "updated", "skipped", "failed");

/** The rows of an array report that pass the guard; null when the report is no array. */
/** Tags as the program takes them: trimmed, empty ones dropped, joined by ",". */
export function joinTags(tags: readonly string[]): string {
  return tags
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .join(",");
}

/** The operator's comma-separated tags as a list. */
export function parseTags(text: string): string[] {
  return text
    .split(",")
    .map((t) => t.trim())
    .filter((t) => t !== "");
}

export function importGlob(glob: string | undefined): string {
  const trimmed = (glob ?? "").trim();
  return trimmed === "" ? DEFAULT_DOCS_GLOB : trimmed;
}

const titleLength = 60;
const idPrefixLength = 8;

/**
 * The export file's name. The id comes from program output, so it is reduced
 * to the same safe characters as the title: the name never holds a separator
 * or "..", and the file cannot leave the exports folder.
 */
export function exportFileName(title: string, id: string): string {
  const stem =
    title
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, titleLength)
      .replace(/-+$/, "") || "document";
  const idPart = id.slice(0, idPrefixLength).replace(/[^A-Za-z0-9]/g, "-");
  return `${stem}-${idPart}.md`;
}

/** Where an export goes, as the program sees it. */
export function exportPathUnder(cliDir: string, title: string, id: string): string {
  return `${cliDir.replace(/\/+$/, "")}/exports/library/${exportFileName(title, id)}`;
}
