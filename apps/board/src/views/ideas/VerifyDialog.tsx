import { useEffect, useId, useRef, type KeyboardEvent } from "react";
import { X } from "lucide-react";
import { Button } from "../../ui/Button";
import { Input } from "../../ui/Input";
import { focusableElements, keepTabInside } from "../../ui/roving-focus";
import { sweepCapMax, sweepCapMin, type SweepPlan } from "./model";

export interface VerifyDialogProps {
  plan: SweepPlan;
  capText: string;
  onCapText: (text: string) => void;
  busy: boolean;
  onStart: () => void;
  onClose: () => void;
}

/** "Verify ideas against the code": what a sweep would cover, its cap, and the start. */
export function VerifyDialog({ plan, capText, onCapText, busy, onStart, onClose }: VerifyDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const capId = useId();

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusableElements(dialog.current)[0]?.focus();
    return () => previous?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape" && !busy) {
      event.stopPropagation();
      onClose();
      return;
    }
    keepTabInside(event, focusableElements(dialog.current).filter((e) => !e.hasAttribute("disabled")));
  };

  const selection = plan.source === "selection";
  const sourceText = selection ? `these are the ${plan.sourceCount} row(s) you ticked.` : "these are the ideas you are looking at.";
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-bg/80 p-6">
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid="verify-dialog"
        onKeyDown={onKeyDown}
        className="flex w-[34rem] max-w-full flex-col gap-3 rounded border border-border bg-surface p-4 font-sans"
      >
        <div className="flex items-center justify-between">
          <h2 id={titleId} className="font-bold text-text">
            Verify ideas against the code
          </h2>
          <button type="button" aria-label="Close" disabled={busy} onClick={onClose} className="text-text-muted hover:text-text">
            <X size={14} aria-hidden />
          </button>
        </div>
        <p className="text-text-muted">
          An agent reads each repo and rules on whether the work is already done, citing path:line. One run per scope, and the
          staleness flag is not consulted: {sourceText}
        </p>
        <p className="text-text">
          {plan.eligible} open idea(s) eligible; {plan.sweptIds.length} will be swept across {plan.scopes.length} scope(s).
        </p>
        {plan.scopes.length > 0 && (
          <ul className="list-inside list-disc text-text-muted">
            {plan.scopes.map((s) => (
              <li key={s.scope}>
                {s.scope}: {s.count}
              </li>
            ))}
          </ul>
        )}
        {plan.overCap > 0 && <p className="text-yellow">{plan.overCap} more are over the cap and will not be swept this time.</p>}
        {plan.notOpen > 0 && (
          <p className="text-text-muted">
            {plan.notOpen} {selection ? "selected" : "visible"} row(s) are not open, so the sweep cannot touch them.
          </p>
        )}
        {plan.inFlight > 0 && (
          <p className="text-text-muted">
            {plan.inFlight} {selection ? "selected idea(s)" : "idea(s)"} are already in an active verification run and will not be
            swept again.
          </p>
        )}
        <label htmlFor={capId} className="flex items-center gap-2 text-text-muted">
          Ideas to sweep
          <Input
            id={capId}
            type="number"
            min={sweepCapMin}
            max={sweepCapMax}
            step={1}
            className="w-24"
            value={capText}
            disabled={busy}
            onChange={(e) => onCapText(e.target.value)}
          />
        </label>
        <div className="flex justify-end gap-2">
          <Button size="sm" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button size="sm" variant="accent" busy={busy} disabled={busy || plan.sweptIds.length === 0} onClick={onStart}>
            Start sweep
          </Button>
        </div>
      </div>
    </div>
  );
}
