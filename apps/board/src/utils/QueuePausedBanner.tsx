/** Shown by list views while dispatch admission is paused. */
export function QueuePausedBanner() {
  return (
    <div role="status" className="rounded border border-yellow bg-yellow-light px-3 py-2 text-yellow">
      <p className="font-bold">Queue paused, admission stopped by an operator</p>
      <p className="text-text-muted">
        Nothing queued is being claimed. In-flight jobs are finishing normally, and capacity is untouched. Run{" "}
        <code className="text-text">orlim-dispatch resume</code> to start claiming again.
      </p>
    </div>
  );
}
