import type { ReactNode } from "react";
import { Ban, Check, PinOff, Pin, Trash2 } from "lucide-react";
import type { ContextId } from "../../contexts";
import {
  memoryApprove,
  memoryForget,
  memoryPin,
  memoryRate,
  memoryReject,
  memoryUnpin,
  type MemoryRecord,
  type RateSignal,
} from "../../services/memory/client";
import { ScopeBadge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { cx } from "../../ui/cx";
import { DetailHeader } from "../../ui/DetailHeader";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { sameInput, useActions, type ActionTargets } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { errorLine } from "../../utils/error-line";
import { labelOrRemoved } from "../../utils/format";
import { MemoryStatusBadge, StaleBadge } from "./MemoryBadges";

export interface MemoryDetailPanelProps {
  memory: MemoryRecord;
  projectNameById: ReadonlyMap<string, string>;
  /** Opened from the review queue. */
  reviewing: boolean;
  /** The context the memory belongs to; every action runs there. */
  contextId: ContextId;
  /** After an action: a promise (the read it asks for) keeps the panel busy until it lands. */
  onActed: () => unknown;
  onClose: () => void;
  /** The memories' actions, held where they outlive the panel (the view); default the panel's own. */
  actions?: ActionTargets<MemoryRun, unknown>;
}

/** What the detail does to its memory. */
export type MemoryVerb = "approve" | "reject" | "pin" | "unpin" | "forget" | { rate: RateSignal };

/** One action on a memory: the verb, the context it runs in, and the word its toast says. */
interface MemoryRun {
  verb: MemoryVerb;
  contextId: ContextId;
  done: string;
}

function runMemoryAction({ verb, contextId }: MemoryRun, id: string) {
  const options = contextId === null ? undefined : { contextId };
  if (typeof verb === "object") return memoryRate(id, verb.rate, options);
  const run = { approve: memoryApprove, reject: memoryReject, pin: memoryPin, unpin: memoryUnpin, forget: memoryForget }[verb];
  return run(id, options);
}

/** The memories' actions, one at a time per memory; `onActed`'s promise keeps one busy until it lands. */
export function useMemoryActions(onActed: () => unknown): ActionTargets<MemoryRun, unknown> {
  return useActions<MemoryRun, unknown>(runMemoryAction, {
    onSuccess: (_, { done }) => {
      toastSuccess(`Memory ${done}`);
      return onActed();
    },
    message: (error: Error) => errorLine(error.message),
    onFailure: (message, { done }) => toastError(message || `memory ${done} failed`),
  });
}

const ratings: readonly { label: string; signal: RateSignal }[] = [
  { label: "Poor", signal: 0 },
  { label: "Mixed", signal: 0.5 },
  { label: "Good", signal: 1 },
];

export function MemoryDetailPanel({ memory, projectNameById, reviewing, contextId, onActed, onClose, actions }: MemoryDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const own = useMemoryActions(onActed);
  const action = (actions ?? own).of(memory.id);
  const busy = action.busy;
  const running = (verb: MemoryVerb) => action.state.kind === "running" && sameInput(action.state.input.verb, verb);
  const act = (verb: MemoryVerb, done: string) => void action.run({ verb, contextId, done });
  const deleted = memory.deletedAt !== null;
  const actionable = !reviewing && !deleted;

  const project = memory.projectId ? labelOrRemoved(memory.projectId, projectNameById) : null;
  const origin = memory.origin;
  const rejectAction = origin ? "rejected and deleted" : "rejected";

  return (
    <section aria-label="Memory detail" className="flex h-full flex-col rounded border border-border bg-surface">
      <DetailHeader className="border-b border-border px-3 py-2" title="memory" closeLabel="Close detail" onClose={onClose}>
        <ScopeBadge scope={memory.scope} />
        <MemoryStatusBadge status={memory.status} />
        <StaleBadge stale={memory.stale} />
        {memory.decayExempt && <span className="text-yellow">pinned</span>}
      </DetailHeader>
      <div className="min-h-0 flex-1 overflow-auto p-3">
        <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1">
          <Term label="Source type">{memory.sourceType}</Term>
          <Term label="Importance">{memory.importance === null ? "—" : memory.importance.toFixed(2)}</Term>
          <Term label="Created">{formatTimestamp(memory.createdAt)}</Term>
          <Term label="Tags">{memory.tags.length > 0 ? memory.tags.join(", ") : "—"}</Term>
          {memory.stale && <Term label="Stale">{`${memory.stale.reason} (since ${formatTimestamp(memory.stale.since)})`}</Term>}
          {/* A queue record may leave the count out: none counted yet. */}
          <Term label="Outcome signals">{memory.outcomeCount ?? 0}</Term>
          {origin && <Term label="From context">{origin.name ? `${origin.name} (${origin.contextId})` : origin.contextId}</Term>}
          {project && (
            <Term label="Project">
              <span className={cx(project.removed && "text-text-dim")}>{project.label}</span>
            </Term>
          )}
        </dl>
        <h3 className="mt-3 mb-1 text-text-muted">Content</h3>
        <pre className="font-mono whitespace-pre-wrap wrap-anywhere text-text">{memory.content}</pre>
        {actionable && (
          <div className="mt-3 flex items-center gap-2">
            <span className="text-text-muted">Rate outcome</span>
            {ratings.map((r) => (
              <Button
                key={r.label}
                size="xs"
                variant="accent"
                tone="green"
                busy={running({ rate: r.signal })}
                disabled={busy}
                onClick={() => act({ rate: r.signal }, "rated")}
              >
                {r.label}
              </Button>
            ))}
          </div>
        )}
      </div>
      <footer className="flex items-center gap-2 border-t border-border px-3 py-2">
        {reviewing && memory.status === "pending" && (
          <>
            <Button
              variant="accent"
              tone="green"
              icon={Check}
              busy={running("approve")}
              disabled={busy}
              onClick={() => act("approve", "approved")}
            >
              Approve
            </Button>
            <Button
              variant="accent"
              tone="red"
              icon={Ban}
              busy={running("reject")}
              disabled={busy}
              onClick={() => act("reject", rejectAction)}
            >
              {origin ? "Reject and delete" : "Reject"}
            </Button>
          </>
        )}
        {actionable &&
          (memory.decayExempt ? (
            <Button variant="accent" tone="yellow" icon={PinOff} busy={running("unpin")} disabled={busy} onClick={() => act("unpin", "unpinned")}>
              Unpin
            </Button>
          ) : (
            <Button variant="accent" tone="yellow" icon={Pin} busy={running("pin")} disabled={busy} onClick={() => act("pin", "pinned")}>
              Pin
            </Button>
          ))}
        <span className="ml-auto">
          {deleted ? (
            <span className="text-text-dim">deleted</span>
          ) : (
            actionable && (
              <ConfirmButton
                label="Forget"
                icon={Trash2}
                busy={running("forget")}
                disabled={busy}
                onConfirm={() => act("forget", "forgotten")}
              />
            )
          )}
        </span>
      </footer>
    </section>
  );
}

function Term({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <dt className="text-text-muted">{label}</dt>
      <dd className="min-w-0 text-text-muted wrap-anywhere">{children}</dd>
    </>
  );
}
