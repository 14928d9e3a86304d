import { memo, useId, useState } from "react";
import { readLocal, writeLocal } from "../../utils/local-storage";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { DispatchHistory } from "../../services/dispatch/cli";
import type { SequenceHistory } from "../../services/sequence/client";
import { RefreshNote } from "../../ui/ReadNotes";
import { Select } from "../../ui/Select";
import { formatUtcRange } from "../../utils/format";
import { lastOf, type ReadState } from "../../utils/reads";
import { historyLookbacks, historySummaryText, reliabilityText, sideReadNote } from "./model";

export const historySignalsKey = "board:dispatch-history-signals-expanded";

function readExpanded(): boolean {
  return readLocal(historySignalsKey) === "true";
}

export interface HistorySignalsProps {
  lookbackDays: number;
  onLookbackChange: (days: number) => void;
  dispatch: ReadState<DispatchHistory>;
  sequence: ReadState<SequenceHistory>;
  /** Why one of the two histories' reads has not answered for a while (a read's `slow`), else null: a text, so the memo holds across renders. */
  slow?: string | null;
}

export const HistorySignals = memo(function HistorySignals({ lookbackDays, onLookbackChange, dispatch: dispatchRead, sequence: sequenceRead, slow = null }: HistorySignalsProps) {
  const dispatch = lastOf(dispatchRead);
  const sequence = lastOf(sequenceRead);
  const notes = [sideReadNote("dispatch history", dispatchRead), sideReadNote("sequence history", sequenceRead)];
  const [open, setOpen] = useState(readExpanded);
  const selectId = useId();
  const toggle = () => {
    const next = !open;
    setOpen(next);
    if (!writeLocal(historySignalsKey, next ? "true" : "false")) console.warn("[board] could not persist History signals disclosure");
  };
  const window = dispatch?.window ?? sequence?.window ?? null;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <section aria-label="History signals" className="rounded border border-border font-sans">
      <button
        type="button"
        aria-expanded={open}
        aria-label={`${open ? "Collapse" : "Expand"} History signals`}
        onClick={toggle}
        className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-text-muted hover:text-text"
      >
        <Chevron size={12} aria-hidden />
        <span className="text-text">History signals</span>
        <span className="text-text-dim">{historySummaryText(lookbackDays, dispatch, sequence)}</span>
      </button>
      {notes.map((note, i) => (
        <RefreshNote key={i} error={note} testId="side-read-note">
          {note}
        </RefreshNote>
      ))}
      <RefreshNote error={null} slow={slow} />
      {open && (
        <div role="region" aria-label="History signal details" className="flex flex-col gap-2 border-t border-border px-3 py-2">
          <div className="flex items-center gap-3">
            {window && (
              <span className="text-text-dim" title={`UTC ${window.since} to ${window.until}`}>
                {formatUtcRange(window.since, window.until)}
              </span>
            )}
            <label htmlFor={selectId} className="text-text-dim">
              Lookback
            </label>
            <Select
              id={selectId}
              aria-label="History lookback"
              className="px-1 py-0.5 text-xs"
              value={String(lookbackDays)}
              onChange={(e) => onLookbackChange(Number(e.target.value))}
            >
              {historyLookbacks.map((l) => (
                <option key={l.days} value={l.days}>
                  {l.label}
                </option>
              ))}
            </Select>
          </div>
          <div className="grid grid-cols-2 gap-4">
            <div className="flex flex-col gap-0.5">
              <h3 className="text-text">Dispatch reliability</h3>
              {dispatch ? (
                <>
                  <p className="text-text-muted">
                    Success rate: {reliabilityText(dispatch)} ({dispatch.reliability.successes}/{dispatch.reliability.denominator})
                  </p>
                  <p className="text-text-muted">
                    Outcomes: {dispatch.terminal.success} success, {dispatch.terminal.failure} failure, {dispatch.terminal.cancelled} cancelled
                  </p>
                  <p className="text-text-muted">
                    Failure subsets: {dispatch.stalledFailures} stalled, {dispatch.capabilityRefusedFailures} capability refused
                  </p>
                  <p className="text-text-muted">Recovery attempts: {dispatch.recoveryAttempts}</p>
                  <p className="text-text-muted">
                    Policy denials: {dispatch.policyDenials.events} events across {dispatch.policyDenials.affectedJobs} jobs
                  </p>
                  <p className="text-text-dim">Denominator excludes active and cancelled jobs.</p>
                  {dispatch.logCoverage.unavailableJobs > 0 && (
                    <p className="text-yellow">Event-log coverage incomplete: {dispatch.logCoverage.unavailableJobs} unavailable</p>
                  )}
                </>
              ) : (
                <p className="text-text-dim">Unavailable</p>
              )}
            </div>
            <div className="flex flex-col gap-0.5">
              <h3 className="text-text">Sequence repeated attempts</h3>
              {sequence ? (
                <>
                  <p className="text-text-muted">
                    {sequence.runsWithRepeats} of {sequence.terminalRuns} terminal runs repeated work
                  </p>
                  <p className="text-text-muted">Extra executions: {sequence.extraExecutions}</p>
                  <p className="text-text-dim">Separate from dispatch recovery attempts.</p>
                </>
              ) : (
                <p className="text-text-dim">Unavailable</p>
              )}
            </div>
          </div>
        </div>
      )}
    </section>
  );
});
