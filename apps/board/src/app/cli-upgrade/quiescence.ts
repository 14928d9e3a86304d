// What is in flight in the orchestrator, as `orlim update --quiescence` tells it.
import { hasBooleans, hasNumbers, hasStrings, isArrayOf, isObject } from "../../bridge/guards";
import { decodeCliReport } from "../../bridge/report";
import { cliRunner, stderrOf } from "../../services/runner";

export type BlockerKind = "dispatch" | "sequence" | "worker-session" | "unreachable";

export interface Blocker {
  kind: BlockerKind;
  count: number;
  detail: string;
  target?: unknown;
}

export interface Quiescence {
  quiet: boolean;
  blockers: Blocker[];
}

const blockerKinds: readonly string[] = ["dispatch", "sequence", "worker-session", "unreachable"];

function isBlocker(v: unknown): v is Blocker {
  return isObject(v) && hasStrings(v, "kind", "detail") && hasNumbers(v, "count") && blockerKinds.includes(v.kind);
}

export function isQuiescence(v: unknown): v is Quiescence {
  return isObject(v) && hasBooleans(v, "quiet") && isArrayOf(v.blockers, isBlocker) && v.quiet === (v.blockers.length === 0);
}

export function unreachableQuiescence(reason: string): Quiescence {
  return {
    quiet: false,
    blockers: [{ kind: "unreachable", target: "update-cli", count: 1, detail: `could not read what is in flight: ${reason}` }],
  };
}

/** Never fails: an unreadable answer becomes the unreachable record. */
export async function readQuiescence(): Promise<Quiescence> {
  const run = await cliRunner().runCli("orlim", ["update", "--quiescence", "--json"]);
  if (run.code !== 0 && run.code !== 68)
    return unreachableQuiescence(stderrOf(run) || `orlim update --quiescence exited with code ${run.code}`);
  const report = decodeCliReport(run, isQuiescence, "orlim update --quiescence");
  return report.ok ? report.value : unreachableQuiescence(report.error.message);
}

export function quiescenceSummary(q: Quiescence | null): string {
  if (q === null) return "Checking what is in flight…";
  if (q.quiet) return "Nothing is in flight. Updating now interrupts nothing.";
  return `In flight: ${q.blockers.map((b) => b.detail).join(", ")}.`;
}

export interface QuiescenceButtons {
  update: boolean;
  force: boolean;
  forceLabel: string;
  recheck: boolean;
  summary: string;
}

export function quiescenceButtons(q: Quiescence | null): QuiescenceButtons {
  const onlyUnreachable = q !== null && q.blockers.length > 0 && q.blockers.every((b) => b.kind === "unreachable");
  const forceLabel = onlyUnreachable ? "Update anyway, without the check" : "Update anyway, interrupting it";
  const summary = quiescenceSummary(q);
  if (q === null) return { update: false, force: false, recheck: false, forceLabel, summary };
  if (q.quiet) return { update: true, force: false, recheck: false, forceLabel, summary };
  return { update: false, force: true, recheck: true, forceLabel, summary };
}
