// One line per deputy decision that released a step of the run.
import { useEffect, useState } from "react";
import { deputyDecision } from "../../services/deputy/client";
import { deputyDecisionLine, type DeputyDecisionRead } from "./worker-model";

export function DeputyDecisionsList({ ids }: { ids: readonly string[] }) {
  const key = ids.join("\n");
  const [reads, setReads] = useState<{ key: string; reads: Map<string, DeputyDecisionRead> }>({ key: "", reads: new Map() });

  // All ids read at once whenever the list changes.
  useEffect(() => {
    if (key === "") return;
    let live = true;
    const wanted = [...new Set(key.split("\n"))];
    void Promise.all(wanted.map((id) => deputyDecision(id))).then((answers) => {
      if (!live) return;
      const next = new Map<string, DeputyDecisionRead>();
      answers.forEach((answer, i) =>
        next.set(
          wanted[i]!,
          answer.ok ? { kind: "read", verdict: answer.value.verdict, reasoning: answer.value.reasoning } : { kind: "failed", error: answer.error.message },
        ),
      );
      setReads({ key, reads: next });
    });
    return () => {
      live = false;
    };
  }, [key]);

  if (ids.length === 0) return null;
  const known = reads.key === key ? reads.reads : new Map<string, DeputyDecisionRead>();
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
