// The foreman program's client: check, up, down, restart, doctor, models.
import { hasBooleans, hasNumbers, hasStrings, isArrayOf, isObject, type Guard } from "../../bridge/guards";
import { decodeCliReport } from "../../cli/report";
import { failWith, type Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { cliRunner, stderrOf } from "../runner";
import { isForemanReport, isPendingRestart, type ForemanReport, type PendingRestart } from "./report";

type Named<K extends string> = { name: string } & Record<K, string>;

export interface ForemanUpResult {
  started: string[];
  alreadyGreen: string[];
  failed: Named<"detail">[];
  skipped: Named<"reason">[];
  unavailable?: Named<"reason">[];
  adopted?: string[];
  kept?: Named<"detail">[];
}

export interface ForemanDownResult {
  stopped: string[];
  alreadyDown: string[];
  failed: Named<"detail">[];
}

export interface RestartBlock {
  service: string;
  detail: string;
}

export interface UnownedService {
  name: string;
  owner: string;
  detail: string;
  pid: number;
  outcome: "restarted" | "failed" | "notRestarted" | "leftAlone";
  newPid?: number;
}

export type ForemanRestartResult =
  | { queued: true; alreadyQueued: boolean; intent: PendingRestart; supervisor: { running: boolean }; blocked?: RestartBlock[] }
  | {
      affected: string[];
      down: ForemanDownResult;
      up: ForemanUpResult;
      blocked?: RestartBlock[];
      restored?: string[];
      restoreFailed?: Named<"detail">[];
      unowned?: UnownedService[];
    };

export interface DoctorReport {
  ok: boolean;
  checks: { name: string; ok: boolean; [member: string]: unknown }[];
}

export type ModelCatalogueEntry =
  | { provider: string; ok: true; models: { slug: string }[] }
  | { provider: string; ok: false; kind: string };

export interface ModelCatalogue {
  providers: ModelCatalogueEntry[];
}

const absentOr = (v: unknown, test: (x: unknown) => boolean) => v === undefined || test(v);
const strings = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === "string");
const named = (member: string) => (v: unknown) => isArrayOf(v, (x): x is object => hasStrings(x, "name", member));

export const isForemanUpResult: Guard<ForemanUpResult> = (v): v is ForemanUpResult =>
  isObject(v) &&
  strings(v.started) &&
  strings(v.alreadyGreen) &&
  named("detail")(v.failed) &&
  named("reason")(v.skipped) &&
  absentOr(v.unavailable, named("reason")) &&
  absentOr(v.adopted, strings) &&
  absentOr(v.kept, named("detail"));

export const isForemanDownResult: Guard<ForemanDownResult> = (v): v is ForemanDownResult =>
  isObject(v) && strings(v.stopped) && strings(v.alreadyDown) && named("detail")(v.failed);

const isBlocked = (v: unknown) => absentOr(v, (b) => isArrayOf(b, (x): x is object => hasStrings(x, "service", "detail")));
const outcomes: readonly unknown[] = ["restarted", "failed", "notRestarted", "leftAlone"];
const isUnowned = (v: unknown) =>
  hasStrings(v, "name", "owner", "detail") && hasNumbers(v, "pid") && outcomes.includes(v.outcome) && absentOr(v.newPid, (p) => typeof p === "number");

export const isForemanRestartResult: Guard<ForemanRestartResult> = (v): v is ForemanRestartResult => {
  if (!isObject(v)) return false;
  if (v.queued === true)
    return hasBooleans(v, "alreadyQueued") && isPendingRestart(v.intent) && hasBooleans(v.supervisor, "running") && isBlocked(v.blocked);
  return (
    strings(v.affected) &&
    isForemanDownResult(v.down) &&
    isForemanUpResult(v.up) &&
    isBlocked(v.blocked) &&
    absentOr(v.restored, strings) &&
    absentOr(v.restoreFailed, named("detail")) &&
    absentOr(v.unowned, (u) => Array.isArray(u) && u.every(isUnowned))
  );
};

export const isDoctorReport: Guard<DoctorReport> = (v): v is DoctorReport =>
  hasBooleans(v, "ok") && isArrayOf(v.checks, (c): c is object => hasStrings(c, "name") && hasBooleans(c, "ok"));

const isCatalogueEntry = (v: unknown): v is ModelCatalogueEntry =>
  hasStrings(v, "provider") &&
  hasBooleans(v, "ok") &&
  (v.ok ? isArrayOf(v.models, (m): m is { slug: string } => hasStrings(m, "slug")) : hasStrings(v, "kind"));

export const isModelCatalogue: Guard<ModelCatalogue> = (v): v is ModelCatalogue =>
  isObject(v) && isArrayOf(v.providers, isCatalogueEntry);

// Only a usage error is a failure of its own: the foreman exits non-zero on a
// red stack and still prints its report.
async function foreman<T>(verb: string, args: string[], guard: Guard<T>): Promise<Result<T>> {
  const run = await cliRunner().runCli("foreman", args);
  if (run.code === 64) return failWith(`foreman ${verb} failed: ${stderrOf(run) || "bad arguments"}`);
  return decodeCliReport(run, guard, `foreman ${verb}`);
}

export const foremanCheck = (): Promise<Result<ForemanReport>> => foreman("check", ["check"], isForemanReport);
export const foremanUp = (): Promise<Result<ForemanUpResult>> => foreman("up", ["up"], isForemanUpResult);
export const foremanDown = (): Promise<Result<ForemanDownResult>> => foreman("down", ["down"], isForemanDownResult);
export const foremanDoctor = (): Promise<Result<DoctorReport>> => foreman("doctor", ["doctor", "--json"], isDoctorReport);
export const foremanModels = (): Promise<Result<ModelCatalogue>> => foreman("models", ["models"], isModelCatalogue);

export async function foremanRestart(name?: string, options: { force?: boolean } = {}): Promise<Result<ForemanRestartResult>> {
  const refused = refuseOperands({ "service name": name });
  if (refused) return refused;
  const args = ["restart", ...(name ? [name] : []), ...(options.force ? ["--force"] : [])];
  return foreman("restart", args, isForemanRestartResult);
}
