import { memoryResolveConflict, type ConflictKeep, type MemoryConflict } from "../../services/memory/client";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { UnreadableNote } from "../../ui/ReadNotes";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { VirtualList } from "../../ui/VirtualList";
import { useActions } from "../../utils/actions";
import { unreadableText } from "../../utils/entries";
import { resolvedText, tieReasonText } from "./model";

const choices: readonly { keep: ConflictKeep; label: string }[] = [
  { keep: "new", label: "Keep new" },
  { keep: "old", label: "Keep old" },
  { keep: "both", label: "Keep both" },
];

interface ConflictsSectionProps {
  conflicts: readonly MemoryConflict[];
  /** Conflicts of the report left out for failing their check. */
  unreadable: number;
  /** Reads the conflicts and the queue again; a resolution stays busy until they land. */
  onResolved: () => unknown;
}

export function ConflictsSection({ conflicts, unreadable, onResolved }: ConflictsSectionProps) {
  // One resolution at a time: the others wait for the queue it changes.
  const resolving = useActions((keep: ConflictKeep, id: string) => memoryResolveConflict(id, keep), {
    onSuccess: (answer, keep) => {
      toastSuccess(resolvedText(keep, answer.messaging));
      return onResolved();
    },
    onFailure: toastError,
  });
  if (conflicts.length === 0 && unreadable === 0) return null;

  const out = conflicts.some((c) => resolving.of(c.id).busy);

  return (
    // Bounded and scrolling, so that many conflicts leave the review queue below in reach.
    <section aria-label="Memory conflicts" className="flex shrink-0 flex-col gap-2">
      <UnreadableNote text={unreadableText(unreadable, "conflict", "conflicts")} />
      <VirtualList
        label="Open conflicts"
        maxHeight="40vh"
        count={conflicts.length}
        rowKey={(i) => conflicts[i]!.id}
        estimate={160}
        itemClassName="pb-2"
        renderItem={(i) => {
          const c = conflicts[i]!;
          const tie = tieReasonText(c.tieReason);
          return (
            <article data-conflict-id={c.id} className="flex flex-col gap-2 rounded border border-yellow/50 bg-surface p-3">
              <div className="flex flex-wrap items-center gap-2">
                <Badge tone="yellow">{c.relation ?? "unclassified"}</Badge>
                {tie && <span className="text-text-muted">{tie}</span>}
                <span className="wrap-anywhere text-text">{c.reason}</span>
              </div>
              <div className="grid grid-cols-2 gap-3">
                <div className="min-w-0">
                  <p className="text-text-muted">New</p>
                  <p className="whitespace-pre-wrap wrap-anywhere text-text">{c.memory.content}</p>
                </div>
                <div className="min-w-0">
                  <p className="text-text-muted">Old</p>
                  <p className="whitespace-pre-wrap wrap-anywhere text-text">{c.prior.content}</p>
                </div>
              </div>
              <div className="flex gap-2">
                {choices.map(({ keep, label }) => (
                  <Button
                    key={keep}
                    size="sm"
                    variant={keep === "new" ? "accent" : "ghost"}
                    tone={keep === "new" ? "green" : "neutral"}
                    busy={resolving.of(c.id).runningWith(keep)}
                    disabled={out}
                    onClick={() => void resolving.of(c.id).run(keep)}
                  >
                    {label}
                  </Button>
                ))}
              </div>
            </article>
          );
        }}
      />
    </section>
  );
}
