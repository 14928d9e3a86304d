import { useState, type ReactNode } from "react";
import { Ban, Check, PinOff, Pin, Trash2 } from "lucide-react";
import type { Result } from "../../bridge/result";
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
  onActed: () => void;
  onClose: () => void;
}

type Busy = null | "approve" | "reject" | "forget" | "other";

const ratings: readonly { label: string; signal: RateSignal }[] = [
  { label: "Poor", signal: 0 },
  { label: "Mixed", signal: 0.5 },
  { label: "Good", signal: 1 },
];

export function MemoryDetailPanel({ memory, projectNameById, reviewing, contextId, onActed, onClose }: MemoryDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const [busy, setBusy] = useState<Busy>(null);
  const deleted = memory.deletedAt !== null;
  const actionable = !reviewing && !deleted;
  const options = contextId === null ? undefined : { contextId };

  const act = async (which: Busy, action: string, run: () => Promise<Result<unknown>>) => {
    setBusy(which);
    const result = await run();
    setBusy(null);
    if (!result.ok) {
      toastError(errorLine(result.error.message) || `memory ${action} failed`);
      return;
    }
    toastSuccess(`Memory ${action}`);
    onActed();
  };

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
                disabled={busy !== null}
                onClick={() => void act("other", "rated", () => memoryRate(memory.id, r.signal, options))}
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
              busy={busy === "approve"}
              disabled={busy !== null}
              onClick={() => void act("approve", "approved", () => memoryApprove(memory.id, options))}
            >
              Approve
            </Button>
            <Button
              variant="accent"
              tone="red"
              icon={Ban}
              busy={busy === "reject"}
              disabled={busy !== null}
              onClick={() => void act("reject", rejectAction, () => memoryReject(memory.id, options))}
            >
              {origin ? "Reject and delete" : "Reject"}
            </Button>
          </>
        )}
        {actionable &&
          (memory.decayExempt ? (
            <Button variant="accent" tone="yellow" icon={PinOff} disabled={busy !== null} onClick={() => void act("other", "unpinned", () => memoryUnpin(memory.id, options))}>
              Unpin
            </Button>
          ) : (
            <Button variant="accent" tone="yellow" icon={Pin} disabled={busy !== null} onClick={() => void act("other", "pinned", () => memoryPin(memory.id, options))}>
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
                busy={busy === "forget"}
                disabled={busy !== null}
                onConfirm={() => void act("forget", "forgotten", () => memoryForget(memory.id, options))}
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
