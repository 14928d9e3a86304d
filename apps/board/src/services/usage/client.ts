// The usage program's client: the latest snapshots, a fresh poll, and its settings.
import { isObject } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReportArray } from "../../cli/report";
import { failWith, mapResult, ok, type Result } from "../../bridge/result";
import { cliRunner, exitFailureText } from "../runner";
import { isUsageSnapshot, toUsageSnapshot, type UsageSnapshot } from "./meters";

export interface UsageConfig {
  refreshIntervalMs: number;
  warnAtUtilizationPct: number;
  // Provider name to "all", "hide" or one meter id.
  header: Record<string, string>;
}

export const defaultUsageConfig: UsageConfig = { refreshIntervalMs: 300_000, warnAtUtilizationPct: 80, header: {} };

async function snapshots(verb: "get" | "poll"): Promise<Result<UsageSnapshot[]>> {
  const run = await cliRunner().runCli("usage", [verb]);
  if (run.code !== 0) return failWith(exitFailureText(`usage ${verb}`, run));
  return mapResult(decodeCliReportArray(run, isUsageSnapshot, `usage ${verb}`), (report) => report.map(toUsageSnapshot));
}

export const usageGet = (): Promise<Result<UsageSnapshot[]>> => snapshots("get");
export const usagePoll = (): Promise<Result<UsageSnapshot[]>> => snapshots("poll");

const headerKey = /^provider\.(.+)\.header$/;

export function usageConfigFrom(value: unknown): UsageConfig {
  const settings = isObject(value) ? value : {};
  const header: Record<string, string> = {};
  for (const [key, member] of Object.entries(settings)) {
    const name = headerKey.exec(key)?.[1];
    if (name !== undefined && typeof member === "string") header[name] = member;
  }
  return {
    refreshIntervalMs: typeof settings.refreshIntervalMs === "number" ? settings.refreshIntervalMs : 300_000,
    warnAtUtilizationPct: typeof settings.warnAtUtilizationPct === "number" ? settings.warnAtUtilizationPct : 80,
    header,
  };
}

export async function readUsageConfig(): Promise<Result<UsageConfig>> {
  const run = await cliRunner().runCli("usage", ["settings", "get"]);
  if (run.code !== 0) return failWith(exitFailureText("usage settings get", run));
  const parsed = parseLastJsonLine(run.stdout);
  return parsed.ok ? ok(usageConfigFrom(parsed.value)) : parsed;
}
