import type { ReactNode } from "react";
import { cx } from "../../ui/cx";

/** A titled pane of the deputy screen with a scrolling body. */
export function DeputySection({ title, aside, testId, className, children }: { title: string; aside?: ReactNode; testId?: string; className?: string; children?: ReactNode }) {
  return (
    <section data-testid={testId} aria-label={title} className={cx("flex min-h-0 flex-col rounded border border-border bg-surface", className)}>
      <header className="flex items-center gap-2 border-b border-border px-3 py-1.5">
        <h2 className="font-mono text-xs uppercase tracking-wide text-text-muted">{title}</h2>
        {aside && <span className="ml-auto text-xs text-text-muted">{aside}</span>}
      </header>
      <div className="min-h-0 flex-1 overflow-auto">{children}</div>
    </section>
  );
}
