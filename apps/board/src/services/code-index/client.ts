// The code-index program's client: status per project, reindex and forget.
import { hasNumbers, hasStrings, isObject, type Guard } from "../../bridge/guards";
import { decodeCliReport, decodeCliReportArray } from "../../cli/report";
import { failWith, type Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { refuseOperands } from "../../cli/operands";
import { cliRunner, exitFailureText, stderrOrExitText } from "../runner";

export interface CodeIndexStatus {
  projectId: string;
  fileCount: number;
  lastIndexedAt: string | null;
}

export interface ReindexResult {
  indexed: number;
  skipped: number;
  removed: number;
  durationMs: number;
}

export interface ForgetResult {
  filesRemoved: number;
}

export const isCodeIndexStatus: Guard<CodeIndexStatus> = (v): v is CodeIndexStatus =>
  hasStrings(v, "projectId") && hasNumbers(v, "fileCount") && (v.lastIndexedAt === undefined || v.lastIndexedAt === null || typeof v.lastIndexedAt === "string");

const isReindexResult: Guard<ReindexResult> = (v): v is ReindexResult => hasNumbers(v, "indexed", "skipped", "removed", "durationMs");
const isForgetResult: Guard<ForgetResult> = (v): v is ForgetResult => isObject(v) && hasNumbers(v, "filesRemoved");

const run = (args: string[], options?: CliRunOptions) => cliRunner().runCli("code-index", args, options);

export async function codeIndexStatus(options?: CliRunOptions): Promise<Result<CodeIndexStatus[]>> {
  const result = await run(["status"], options);
  if (result.code !== 0) return failWith(exitFailureText("code-index status", result));
  return decodeCliReportArray(result, isCodeIndexStatus, "code-index status");
}

export async function codeIndexReindex(
  target: { projectId: string; root: string; full: boolean },
  options?: CliRunOptions,
): Promise<Result<ReindexResult>> {
  const refused = refuseOperands({ "project id": target.projectId, "root folder": target.root });
  if (refused) return refused;
  const args = ["reindex", "--project", target.projectId, "--root", target.root];
  if (target.full) args.push("--full");
  const result = await run(args, options);
  if (result.code !== 0) return failWith(stderrOrExitText("code-index reindex", result));
  return decodeCliReport(result, isReindexResult, "code-index reindex");
}

export async function codeIndexForget(projectId: string, options?: CliRunOptions): Promise<Result<ForgetResult>> {
  const refused = refuseOperands({ "project id": projectId });
  if (refused) return refused;
  const result = await run(["forget", "--project", projectId], options);
  if (result.code !== 0) return failWith(stderrOrExitText("code-index forget", result));
  return decodeCliReport(result, isForgetResult, "code-index forget");
}
