// One line per deputy decision that released a step of the run.
import { ok, toError } from "../../bridge/result";
import { deputyDecision } from "../../services/deputy/client";
import { settleFewAtATime } from "../../utils/few-at-a-time";
import { useRead } from "../../utils/reads";
import { deputyDecisionLine, type DeputyDecisionRead } from "./worker-model";

type DecisionReads = ReadonlyMap<string, DeputyDecisionRead>;

const noReads: DecisionReads = new Map();

/**
 * Each id's decision, a few programs at a time; one that fails says so on its
 * own line. A decision does not change: one already read is kept, not read again.
 */
async function readDecisions(ids: readonly string[], previous: DecisionReads | null) {
  const wanted = [...new Set(ids)];
  const reads = new Map<string, DeputyDecisionRead>();
  for (const id of wanted) {
    const had = previous?.get(id);
    if (had?.kind === "read") reads.set(id, had);
  }
  const missing = wanted.filter((id) => !reads.has(id));
  const settled = await settleFewAtATime(missing, (id) => deputyDecision(id));
  settled.forEach((outcome, i) => {
    const answer = outcome.status === "fulfilled" ? outcome.value : { ok: false as const, error: toError(outcome.reason) };
    reads.set(missing[i]!, answer.ok ? { kind: "read", verdict: answer.value.verdict, reasoning: answer.value.reasoning } : { kind: "failed", error: answer.error.message });
  });
  return ok(reads);
}

export function DeputyDecisionsList({ ids }: { ids: readonly string[] }) {
  // Read when the list changes, not again on every show; the lines read keep their text meanwhile.
  const decisions = useRead<DecisionReads>(({ previous }) => readDecisions(ids, previous), {
    key: ["deputy decisions", ...ids],
    onKeyChange: "keep",
    enabled: ids.length > 0,
    readOnReturn: false,
  });

  if (ids.length === 0) return null;
  const known = decisions.value ?? noReads;
  return (
    <ul aria-label="Deputy decisions" className="flex flex-col gap-0.5 text-xs">
      {ids.map((id, i) => {
        const read = known.get(id) ?? { kind: "unread" };
        return (
          <li key={`${i}:${id}`} className={read.kind === "failed" ? "text-yellow" : "text-text-muted"} title={read.kind === "failed" ? read.error : undefined}>
            {deputyDecisionLine(id, read)}
          </li>
        );
      })}
    </ul>
  );
}
