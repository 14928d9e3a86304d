// The sequence program's writing side: sources, validation, create, edit,
// clone and delete. The board stages texts in temporary files; the program
// owns the sequence files.
import type { CliResult } from "../../bridge/cli-result";
import { err, ok, type Result } from "../../bridge/result";
import { operandRefusal } from "../../cli/operands";
import { argumentTooLong } from "../argument-limit";
import { cliRunner } from "../runner";

const app = "sequence";

/** Where a sequence file lives. */
export type SpecScope = { kind: "global" } | { kind: "project"; projectId: string; contextId?: string };

export const scopeArgs = (scope: SpecScope): string[] => (scope.kind === "project" ? ["--project", scope.projectId] : []);

export const scopeRunOptions = (scope: SpecScope): { contextId?: string } =>
  scope.kind === "project" && scope.contextId !== undefined ? { contextId: scope.contextId } : {};

export interface DesignerFailure {
  message: string;
  /** The program refused the operation (exit 68). */
  refusal: boolean;
}

export interface Notice {
  notice: string;
}

const failure = (message: string, code: number | null): Result<never, DesignerFailure> =>
  err({ message, refusal: code === 68 });

const failureOf = (operation: string, run: CliResult) =>
  failure(run.stderr.trim() || `sequence ${operation} failed (exit ${run.code})`, run.code);

// The sequence's name and its scope's project, refused when they read as options.
const refusedNames = (scope: SpecScope, ...names: string[]): Result<never, DesignerFailure> | null => {
  const text = operandRefusal({ sequence: names, "project id": scope.kind === "project" ? scope.projectId : null });
  return text === null ? null : failure(text, null);
};

const noticeOf = (operation: string, run: CliResult): Result<Notice, DesignerFailure> =>
  run.code === 0 ? ok({ notice: run.stderr.trim() }) : failureOf(operation, run);

export async function readSequenceSource(name: string, scope: SpecScope): Promise<Result<string, DesignerFailure>> {
  const refused = refusedNames(scope, name);
  if (refused) return refused;
  const args = ["source", name, ...scopeArgs(scope)];
  const options = scopeRunOptions(scope);
  const first = await cliRunner().runCliText(app, args, options);
  if (first.ok) return first;
  if (first.error.code === 64 && first.error.message.includes("--out")) {
    // A program without --out prints the source instead.
    const run = await cliRunner().runCli(app, args, options);
    return run.code === 0 ? ok(run.stdout) : failureOf("source", run);
  }
  return failure(first.error.message, first.error.code);
}

export async function createSequence(name: string, scope: SpecScope, text: string): Promise<Result<Notice, DesignerFailure>> {
  const refused = refusedNames(scope, name);
  if (refused) return refused;
  const run = await cliRunner().runCliWithStagedText(app, ["create", name, ...scopeArgs(scope)], "--file", text, scopeRunOptions(scope));
  return noticeOf("create", run);
}

export async function editSequence(name: string, scope: SpecScope, text: string): Promise<Result<Notice, DesignerFailure>> {
  const refused = refusedNames(scope, name);
  if (refused) return refused;
  const run = await cliRunner().runCliWithStagedText(app, ["edit", name, ...scopeArgs(scope)], "--file", text, scopeRunOptions(scope));
  return noticeOf("edit", run);
}

export const cloneWithoutDescriptionText =
  "The installed orlim-sequence predates `clone --description` and would copy this sequence's description unchanged. Run `orlim update`, then clone again.";

export async function cloneSequence(
  name: string,
  newName: string,
  scope: SpecScope,
  description: string,
): Promise<Result<Notice, DesignerFailure>> {
  const refused = refusedNames(scope, name, newName);
  if (refused) return refused;
  const tooLong = argumentTooLong("The description", description);
  if (tooLong !== null) return failure(tooLong, null);
  const run = await cliRunner().runCli(app, ["clone", name, newName, ...scopeArgs(scope), "--description", description], scopeRunOptions(scope));
  if (run.code === 64 && run.stderr.includes("--description")) return failure(cloneWithoutDescriptionText, null);
  return noticeOf("clone", run);
}

export async function deleteSequence(name: string, scope: SpecScope): Promise<Result<Notice, DesignerFailure>> {
  const refused = refusedNames(scope, name);
  if (refused) return refused;
  const run = await cliRunner().runCli(app, ["delete", name, ...scopeArgs(scope)], scopeRunOptions(scope));
  return noticeOf("delete", run);
}

/** Validates a text; a program that does not know --base-dir is asked again without it. */
export async function validateSequence(text: string, baseDir?: string | null): Promise<Result<void, DesignerFailure>> {
  const refused = operandRefusal({ "base folder": baseDir });
  if (refused !== null) return failure(refused, null);
  const run = await cliRunner().withStagedText(app, text, async (path) => {
    if (baseDir) {
      const withBase = await cliRunner().runCli(app, ["validate", path, "--base-dir", baseDir]);
      if (!(withBase.code === 64 && withBase.stderr.includes("--base-dir"))) return withBase;
    }
    return cliRunner().runCli(app, ["validate", path]);
  });
  return run.code === 0 ? ok(undefined) : failureOf("validate", run);
}
