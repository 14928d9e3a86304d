import { cx } from "./cx";

/**
 * A dot and "live" while an event stream is open, "offline" otherwise. When
 * not live, `reason` says why: in the tooltip, and as a note beside it.
 */
export function LiveIndicator({ connected, reason = null, testId }: { connected: boolean; reason?: string | null; testId?: string }) {
  const why = connected ? null : reason;
  return (
    <span className="flex min-w-0 items-center gap-2">
      <span data-testid={testId} data-connected={connected} title={why ?? undefined} className="flex shrink-0 items-center gap-1 text-text-muted">
        <span aria-hidden className={cx("inline-block h-2 w-2 rounded-full", connected ? "bg-green" : "bg-text-dim")} />
        {connected ? "live" : "offline"}
      </span>
      {why ? (
        <span data-testid={testId ? `${testId}-reason` : undefined} role="status" title={why} className="truncate text-xs text-text-dim">
          {why}
        </span>
      ) : null}
    </span>
  );
}
