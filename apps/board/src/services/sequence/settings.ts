// The sequence program's settings, as the views read them. Never fails: any
// problem is written to the console and reads as no settings.
import { isObject } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { cliRunner, stderrOf } from "../runner";

export type SequenceSettings = Record<string, unknown>;

export async function readSequenceSettings(): Promise<SequenceSettings> {
  const run = await cliRunner().runCli("sequence", ["settings", "get"]);
  if (run.code !== 0) {
    console.warn(`[board] sequence settings get failed (exit ${run.code}): ${stderrOf(run)}`);
    return {};
  }
  const parsed = parseLastJsonLine(run.stdout);
  if (!parsed.ok) {
    console.warn("[board] sequence settings get returned unparseable output", parsed.error);
    return {};
  }
  if (!isObject(parsed.value)) {
    console.warn("[board] sequence settings get returned a non-object row", parsed.value);
    return {};
  }
  return parsed.value;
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

export async function runListDefaults(): Promise<RunListDefaults> {
  const settings = await readSequenceSettings();
  return {
    statuses: trimmedText(settings.defaultRunStatuses),
    projectSlug: trimmedText(settings.defaultRunProject),
    hideArchivedRuns: typeof settings.hideArchivedRuns === "boolean" ? settings.hideArchivedRuns : null,
  };
}
