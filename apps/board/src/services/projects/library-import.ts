// The library program's import of a project's documents, as the projects view
// runs it. The library client owns this program; once it is in the tree the
// view takes `importLibraryDocs` from there and this module goes.
import { hasNumbers, type Guard } from "../../bridge/guards";
import { failWith, type Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { decodeCliReport } from "../../cli/report";
import { cliRunner, stderrOrExitText } from "../runner";

export const DEFAULT_DOCS_GLOB = "docs/**/*.md";

export interface LibraryImportReport {
  imported: number;
  updated: number;
  skipped: number;
  failed: number;
}

const isImportReport: Guard<LibraryImportReport> = (v): v is LibraryImportReport => hasNumbers(v, "imported", "updated", "skipped", "failed");

export async function importLibraryDocs(
  request: { projectId: string; root: string; glob?: string },
  options?: CliRunOptions,
): Promise<Result<LibraryImportReport>> {
  const glob = request.glob?.trim() || DEFAULT_DOCS_GLOB;
  const args = ["import", "--scope", "project", "--project", request.projectId, "--root", request.root, "--glob", glob];
  const result = await cliRunner().runCli("library", args, options);
  if (result.code !== 0) return failWith(stderrOrExitText("library import", result));
  return decodeCliReport(result, isImportReport, "library import");
}
