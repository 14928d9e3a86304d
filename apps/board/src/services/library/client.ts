// The library program's client: reads, exports, imports and the store commands.
import { backendHome } from "../../backend/home";
import type { CliResult } from "../../bridge/cli-result";
import type { Guard } from "../../bridge/guards";
import { parseLastJsonLine, unrecognisedReportText } from "../../bridge/report";
import { errorMessage, failWith, ok, type Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { reportUnrecognisedReport } from "../../telemetry/reporters";
import { refuseOperands } from "../../cli/operands";
import { argumentTooLong } from "../argument-limit";
import { cliRunner, stderrOrExitText } from "../runner";
import { readEntriesInSlices, type EntryPage } from "../../utils/entries";
import {
  exportPathUnder,
  importGlob,
  isFullLibraryDocument,
  isLibraryDocument,
  isLibraryImportReport,
  isLibrarySearchHit,
  isLibraryStoreReceipt,
  joinTags,
  type LibraryDocument,
  type LibraryImportReport,
  type LibrarySearchHit,
  type LibraryStoreReceipt,
} from "./report";

export * from "./report";

const app = "library";

export const SEARCH_MODES = ["hybrid", "fts", "semantic"] as const;
export type SearchMode = (typeof SEARCH_MODES)[number];

export interface LibrarySearch {
  query: string;
  mode?: SearchMode;
  k?: number;
}

export interface NewLibraryDocument {
  title: string;
  body: string;
  category: string;
  format: string;
  scope: string;
  projectId?: string;
  tags?: readonly string[];
}

export interface LibraryChanges {
  title?: string;
  category?: string;
  tags?: readonly string[];
  body?: string;
}

export type ExportPathResolver = (doc: { id: string; title: string }) => Promise<string>;

const refusedId = (id: string) =>
  id === "" ? failWith(`library: ${JSON.stringify(id)} is not a document id`) : refuseOperands({ "document id": id });

type Err = ReturnType<typeof failWith>;

function tooLong(values: readonly [string, string | undefined][]): Err | null {
  for (const [what, value] of values) {
    const refusal = value === undefined ? null : argumentTooLong(what, value);
    if (refusal) return failWith(refusal);
  }
  return null;
}

/** A list read entry by entry: rows that fail their check are left out and counted; a report that is not a list is refused. */
async function rowsOf<T>(report: Result<unknown>, guard: Guard<T>, label: string): Promise<Result<EntryPage<T>>> {
  if (!report.ok) return report;
  return Array.isArray(report.value) ? ok(await readEntriesInSlices(report.value, guard)) : refused(label);
}

function refused(label: string): Err {
  const message = unrecognisedReportText(label);
  reportUnrecognisedReport(label, message);
  return failWith(message);
}

// A store command's report: the exit code first, then the guarded last line.
function storeReport<T>(result: CliResult, guard: Guard<T>, label: string): Result<T> {
  if (result.code !== 0) return failWith(stderrOrExitText(label, result));
  const parsed = parseLastJsonLine(result.stdout);
  if (!parsed.ok) return failWith(`${label} printed no usable output: ${parsed.error.message}`, parsed.error);
  return guard(parsed.value) ? ok(parsed.value) : refused(label);
}

/** The listing; rows that fail their check are left out and counted. */
export async function listLibrary(options?: CliRunOptions): Promise<Result<EntryPage<LibraryDocument>>> {
  const report = await cliRunner().runCliJson(app, ["list", "--brief", "--limit", "200"], options);
  return rowsOf(report, isLibraryDocument, "library list");
}

export async function searchLibrary(search: LibrarySearch, options?: CliRunOptions): Promise<Result<EntryPage<LibrarySearchHit>>> {
  const long = tooLong([["The search text", search.query]]);
  if (long) return long;
  const args = ["search", "--query", search.query];
  if (search.mode !== undefined) args.push("--mode", search.mode);
  if (search.k !== undefined) args.push("--k", String(search.k));
  return rowsOf(await cliRunner().runCliJson(app, args, options), isLibrarySearchHit, "library search");
}

export async function getLibraryDocument(id: string, options?: CliRunOptions): Promise<Result<LibraryDocument & { body: string }>> {
  const bad = refusedId(id);
  if (bad) return bad;
  const report = await cliRunner().runCliJson(app, ["get", id], options);
  if (!report.ok) return report;
  return isFullLibraryDocument(report.value) ? ok(report.value) : refused("library get");
}

/** The document as Markdown text. */
export async function exportLibraryText(id: string, options?: CliRunOptions): Promise<Result<string>> {
  const bad = refusedId(id);
  if (bad) return bad;
  const text = await cliRunner().runCliText(app, ["export", id], options);
  return text.ok ? text : failWith(text.error.message);
}

/** The export file of a document under the program-side home. */
export const libraryExportPath: ExportPathResolver = async ({ id, title }) => {
  const home = await backendHome();
  if (!home.ok) throw new Error(home.error.kind === "unavailable" ? home.error.reason : `no backend home (${home.error.kind})`);
  return exportPathUnder(home.value.cliDir, title, id);
};

/** Writes the document's Markdown file; the answer is the path as the program sees it. */
export async function exportLibraryDocument(
  doc: { id: string; title: string },
  resolvePath: ExportPathResolver = libraryExportPath,
  options?: CliRunOptions,
): Promise<Result<string>> {
  const bad = refusedId(doc.id);
  if (bad) return bad;
  let path: string;
  try {
    path = await resolvePath(doc);
  } catch (error) {
    return failWith(`could not resolve the export path: ${errorMessage(error)}`, error);
  }
  const badPath = refuseOperands({ "export file": path });
  if (badPath) return badPath;
  const result = await cliRunner().runCli(app, ["export", doc.id, "--out", path], options);
  if (result.code !== 0) return failWith(stderrOrExitText("library export", result));
  return ok(path);
}

export async function importLibraryDocs(
  request: { projectId: string; root: string; glob?: string },
  options?: CliRunOptions,
): Promise<Result<LibraryImportReport>> {
  const glob = importGlob(request.glob);
  const bad = refuseOperands({ "project id": request.projectId, "root folder": request.root });
  if (bad) return bad;
  const long = tooLong([
    ["The root", request.root],
    ["The glob", glob],
  ]);
  if (long) return long;
  const args = ["import", "--scope", "project", "--project", request.projectId, "--root", request.root, "--glob", glob];
  const result = await cliRunner().runCli(app, args, options);
  return storeReport(result, isLibraryImportReport, "library import");
}

export async function addLibraryDocument(doc: NewLibraryDocument, options?: CliRunOptions): Promise<Result<LibraryStoreReceipt>> {
  const tags = doc.tags === undefined ? "" : joinTags(doc.tags);
  const long = tooLong([
    ["The title", doc.title],
    ["The tags", tags],
  ]);
  if (long) return long;
  const bad = refuseOperands({ "project id": doc.scope === "project" ? doc.projectId : null });
  if (bad) return bad;
  const args = ["add", "--title", doc.title, "--category", doc.category, "--format", doc.format];
  if (doc.scope === "project" && doc.projectId !== undefined && doc.projectId !== "")
    args.push("--scope", "project", "--project", doc.projectId);
  else args.push("--scope", "global");
  if (tags !== "") args.push("--tags", tags);
  const result = await cliRunner().runCliWithStagedText(app, args, "--body-file", doc.body, options);
  return storeReport(result, isLibraryStoreReceipt, "library add");
}

export async function updateLibraryDocument(
  id: string,
  changes: LibraryChanges,
  options?: CliRunOptions,
): Promise<Result<LibraryStoreReceipt>> {
  const bad = refusedId(id);
  if (bad) return bad;
  const tags = changes.tags === undefined ? undefined : joinTags(changes.tags);
  const long = tooLong([
    ["The title", changes.title],
    ["The tags", tags],
  ]);
  if (long) return long;
  const args = ["update", id];
  if (changes.title !== undefined) args.push("--title", changes.title);
  if (changes.category !== undefined) args.push("--category", changes.category);
  // An empty value clears the tags.
  if (tags !== undefined) args.push("--tags", tags);
  const runner = cliRunner();
  const result =
    changes.body === undefined
      ? await runner.runCli(app, args, options)
      : await runner.runCliWithStagedText(app, args, "--body-file", changes.body, options);
  return storeReport(result, isLibraryStoreReceipt, "library update");
}

/** What "remove" printed; exit 0 without a readable report is done all the same. */
export async function removeLibraryDocument(id: string, options?: CliRunOptions): Promise<Result<unknown>> {
  const bad = refusedId(id);
  if (bad) return bad;
  const result = await cliRunner().runCli(app, ["remove", id], options);
  if (result.code !== 0) return failWith(stderrOrExitText("library remove", result));
  const report = parseLastJsonLine(result.stdout);
  return report.ok ? report : ok(null);
}
