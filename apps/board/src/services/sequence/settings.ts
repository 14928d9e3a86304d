// The sequence program's settings, as the views read them. The shared reader
// never fails: any problem is written to the console and reads as no settings.
// The run list's defaults pass the failure on, for the view to report.
import { isObject } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { cliRunner, stderrOf } from "../runner";

export type SequenceSettings = Record<string, unknown>;

// The settings, or why they could not be read (the cause carries the detail).
async function readSettings(): Promise<Result<SequenceSettings>> {
  const run = await cliRunner().runCli("sequence", ["settings", "get"]);
  if (run.code !== 0) return failWith(`sequence settings get failed (exit ${run.code}): ${stderrOf(run)}`);
  const parsed = parseLastJsonLine(run.stdout);
  if (!parsed.ok) return failWith("sequence settings get returned unparseable output", parsed.error);
  if (!isObject(parsed.value)) return failWith("sequence settings get returned a non-object row", parsed.value);
  return ok(parsed.value);
}

export async function readSequenceSettings(): Promise<SequenceSettings> {
  const read = await readSettings();
  if (read.ok) return read.value;
  const { message, cause } = read.error;
  if (cause === undefined) console.warn(`[board] ${message}`);
  else console.warn(`[board] ${message}`, cause);
  return {};
}

const trimmedText = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** The working folder of global (project-less) runs, or "" when none is set. */
export async function globalWorkingDir(): Promise<string> {
  return trimmedText((await readSequenceSettings()).globalWorkingDir);
}

export interface RunListDefaults {
  statuses: string;
  projectSlug: string;
  hideArchivedRuns: boolean | null;
}

/** The run list's defaults; a failed read is the caller's to report. */
export async function runListDefaults(): Promise<Result<RunListDefaults>> {
  const read = await readSettings();
  if (!read.ok) return read;
  const settings = read.value;
  return ok({
    statuses: trimmedText(settings.defaultRunStatuses),
    projectSlug: trimmedText(settings.defaultRunProject),
    hideArchivedRuns: typeof settings.hideArchivedRuns === "boolean" ? settings.hideArchivedRuns : null,
  });
}
