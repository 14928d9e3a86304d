import { cx } from "./cx";

/** A dot and "live" while an event stream is open, "offline" otherwise. */
export function LiveIndicator({ connected, testId }: { connected: boolean; testId?: string }) {
  return (
    <span data-testid={testId} data-connected={connected} className="flex items-center gap-1 text-text-muted">
      <span aria-hidden className={cx("inline-block h-2 w-2 rounded-full", connected ? "bg-green" : "bg-text-dim")} />
      {connected ? "live" : "offline"}
    </span>
  );
}
