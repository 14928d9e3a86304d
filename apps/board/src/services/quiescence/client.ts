// What is in flight in the orchestrator, as `orlim update --quiescence` reports it.
import { hasNumbers, hasStrings, isArrayOf, isObject, type Guard } from "../../bridge/guards";
import { decodeCliReport } from "../../cli/report";
import { errorMessage } from "../../bridge/result";
import { cliRunner } from "../runner";

export type BlockerKind = "dispatch" | "sequence" | "worker-session" | "unreachable";

export interface QuiescenceBlocker {
  kind: BlockerKind;
  count: number;
  detail: string;
  target?: unknown;
}

export interface Quiescence {
  quiet: boolean;
  blockers: QuiescenceBlocker[];
}

const blockerKinds: readonly string[] = ["dispatch", "sequence", "worker-session", "unreachable"];

const isBlocker: Guard<QuiescenceBlocker> = (v): v is QuiescenceBlocker =>
  hasStrings(v, "kind", "detail") && hasNumbers(v, "count") && blockerKinds.includes(v.kind);

// "quiet" must agree with the blocker list, or the record says nothing reliable.
export const isQuiescence: Guard<Quiescence> = (v): v is Quiescence =>
  isObject(v) && typeof v.quiet === "boolean" && isArrayOf(v.blockers, isBlocker) && v.quiet === (v.blockers.length === 0);

export function unreachableQuiescence(reason: string): Quiescence {
  return {
    quiet: false,
    blockers: [{ kind: "unreachable", target: "update-cli", count: 1, detail: `could not read what is in flight: ${reason}` }],
  };
}

const label = "orlim update --quiescence";

/** Never fails: an unreadable state comes back as a record that is not quiet. */
export async function readQuiescence(): Promise<Quiescence> {
  try {
    const run = await cliRunner().runCli("orlim", ["update", "--quiescence", "--json"]);
    if (run.code !== 0 && run.code !== 68) {
      return unreachableQuiescence(run.stderr.trim() || `${label} exited with code ${run.code}`);
    }
    const report = decodeCliReport(run, isQuiescence, label);
    return report.ok ? report.value : unreachableQuiescence(report.error.message);
  } catch (error) {
    return unreachableQuiescence(errorMessage(error));
  }
}

export function quiescenceSummary(quiescence: Quiescence | null): string {
  if (quiescence === null) return "Checking what is in flight…";
  if (quiescence.quiet) return "Nothing is in flight. Updating now interrupts nothing.";
  return `In flight: ${quiescence.blockers.map((b) => b.detail).join(", ")}.`;
}
