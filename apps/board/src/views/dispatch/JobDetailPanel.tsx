import { useLayoutEffect, useMemo, useRef } from "react";
import { Ban, FileText, GitMerge, SquareTerminal, Zap } from "lucide-react";
import { openPath } from "../../backend/open-path";
import { failWith, ok, type Result } from "../../bridge/result";
import { useActions, type ActionTargets } from "../../utils/actions";
import { useRead } from "../../utils/reads";
import { openJobTerminal } from "../../services/terminals";
import {
  dispatchCancel,
  dispatchErrorText,
  dispatchForce,
  dispatchJobStatus,
  dispatchOverrideConflict,
} from "../../daemons/dispatch";
import { jobStatusClasses, type DispatchJob, type JobStatus } from "../../daemons/dispatch-types";
import {
  asJobHolder,
  conflictingIdOf,
  deferralOf,
  isForceable,
  isPrintMode,
  overridableConflict,
  type JobHolder,
} from "../../services/dispatch/deferral";
import { directivesReceived, snapshotHasContent, type DirectiveSnapshot } from "../../services/directives/snapshot";
import { DirectivesBlock, JobQuestions } from "../../forms";
import { jobEventLimit, useJobEvents } from "../../services/jobs/job-events";
import { activeTodoText, workerEventRows } from "../../services/jobs/worker-events";
import { useUsageUnit } from "../../services/usage/unit";
import { jobDurationMs, jobUsageSummary, usageSummaryText, usageUnitNouns } from "../../services/usage/units";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { DetailHeader } from "../../ui/DetailHeader";
import { DetailRow } from "../../ui/DetailRow";
import { LiveIndicator } from "../../ui/LiveIndicator";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { formatDuration } from "../../utils/format";
import { useNow } from "../../utils/use-now";
import {
  activeStatuses,
  cancelToastText,
  conflictNoteText,
  exitText,
  failedStatuses,
  feedPlaceholderText,
  jobLogPaths,
  modelText,
  overlapText,
  tokensText,
} from "./job-detail";
import { WorkerFeedList } from "./WorkerFeedList";

/** Pixels from the feed's end that still count as at its end. */
const feedEndSlack = 8;

export type DirectivesState =
  | { kind: "loading" }
  | { kind: "unavailable"; message: string }
  | { kind: "ready"; manifest: DirectiveSnapshot };

export interface JobDetailPanelProps {
  job: DispatchJob;
  onClose: () => void;
  /** Reads the list again; the action that asked for it stays busy until it lands. */
  onJobChanged?: () => Promise<unknown>;
  onOpenSettings?: () => void;
  directivesState?: DirectivesState;
  overlapState?: JobHolder | null;
  executionModeState?: string | null;
  /** The jobs' actions, held where they outlive the panel (the view); default the panel's own. */
  actions?: ActionTargets<JobVerb, unknown>;
}

/** What the detail does to its job: a daemon request, or a launch (its terminal, one of its logs). */
export type JobVerb = "cancel" | "force" | "override-conflict" | "terminal" | { log: string };

const launched = (verb: JobVerb) => verb === "terminal" || typeof verb === "object";

async function runJobAction(verb: JobVerb, id: string): Promise<Result<unknown>> {
  if (verb === "terminal") {
    const result = await openJobTerminal(id);
    return result.code === 0 ? ok(null) : failWith(`could not open terminal: ${result.stderr}`);
  }
  if (typeof verb === "object") {
    try {
      await openPath(verb.log);
      return ok(null);
    } catch (error) {
      return failWith(`could not open ${verb.log}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  const answer = verb === "cancel" ? await dispatchCancel(id) : verb === "force" ? await dispatchForce(id) : await dispatchOverrideConflict(id);
  return answer.ok ? answer : failWith(dispatchErrorText(answer.error));
}

/**
 * The jobs' actions, one at a time per job: a daemon request stays busy until
 * the list it asks for (`onJobChanged`) lands; a launch's failure is said in the panel.
 */
export function useJobActions(onJobChanged?: () => Promise<unknown>): ActionTargets<JobVerb, unknown> {
  return useActions(runJobAction, {
    onSuccess: (answer, verb) => {
      if (launched(verb)) return;
      toastSuccess(verb === "cancel" ? cancelToastText(answer as Parameters<typeof cancelToastText>[0]) : verb === "force" ? "Job forced" : "Conflict override set");
      return onJobChanged?.();
    },
    onFailure: (message, verb) => {
      if (!launched(verb)) toastError(message);
    },
  });
}

// The received directives are read once per job.
function useDirectives(jobId: string, injected: DirectivesState | undefined): DirectivesState {
  const { state } = useRead(() => directivesReceived(jobId), { key: ["directives", jobId], enabled: injected === undefined, readOnReturn: false });
  if (injected !== undefined) return injected;
  if (state.kind === "loading") return state;
  if (state.kind === "failed") return { kind: "unavailable", message: state.message };
  return { kind: "ready", manifest: state.value };
}

// The full job (holder, execution mode), read again when the job starts running or its conflict changes.
function useFullJob(job: DispatchJob, needHolder: boolean, needMode: boolean): DispatchJob | null {
  const key = ["job", job.id, conflictingIdOf(job), job.status === "running"];
  return useRead(() => dispatchJobStatus(job.id), { key, enabled: needHolder || needMode, readOnReturn: false }).value;
}

function DirectivesSection({ state }: { state: DirectivesState }) {
  if (state.kind === "loading") return <p className="text-text-muted">Loading received directives…</p>;
  if (state.kind === "unavailable")
    return <p className="text-text-muted">No received directive snapshot is available: {state.message}</p>;
  const snapshot = state.manifest;
  if (typeof snapshot.error === "string")
    return <p className="text-red">Directive snapshot unavailable: {snapshot.error}</p>;
  if (!snapshotHasContent(snapshot)) return <p className="text-text-muted">Snapshot recorded with no directive files.</p>;
  return <DirectivesBlock directives={snapshot} title="Received directives" variant="rail" />;
}

export function JobDetailPanel({
  job,
  onClose,
  onJobChanged,
  onOpenSettings,
  directivesState,
  overlapState,
  executionModeState,
  actions,
}: JobDetailPanelProps) {
  const own = useJobActions(onJobChanged);
  const action = (actions ?? own).of(job.id);
  const { unit } = useUsageUnit();
  const now = useNow(1000, job.status === "running");
  const directives = useDirectives(job.id, directivesState);
  const needHolder = conflictingIdOf(job) !== null && overlapState === undefined;
  const needMode = job.status === "running" && executionModeState === undefined;
  const fullJob = useFullJob(job, needHolder, needMode);
  const holder = overlapState !== undefined ? overlapState : asJobHolder(fullJob?.deferralOverlap);
  const printMode =
    executionModeState !== undefined ? isPrintMode({ executionMode: executionModeState }) : isPrintMode(fullJob);
  // A launch's failure, said beside the buttons while it is the job's last action.
  const errorLine = action.state.kind === "failed" && launched(action.state.input) ? action.state.message : null;
  const feed = useJobEvents(job.id);
  const rows = useMemo(() => workerEventRows(feed.events), [feed.events]);
  // The feed follows its newest event while it is scrolled to its end; only the
  // feed moves, never the panel around it. Each batch is a new array, also once
  // the feed is held at its limit and its length no longer changes.
  const feedBox = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  useLayoutEffect(() => {
    const box = feedBox.current;
    if (box && atEnd.current) box.scrollTop = box.scrollHeight;
  }, [feed.events]);
  const onFeedScroll = () => {
    const box = feedBox.current;
    if (box) atEnd.current = box.scrollHeight - box.scrollTop - box.clientHeight <= feedEndSlack;
  };

  const active = activeStatuses.has(job.status);
  const logs = jobLogPaths(job);
  const deferral = deferralOf(job);
  const doing = job.status === "running" ? activeTodoText(feed.lastTodo) : null;
  const overridable = overridableConflict(job, holder);
  const usage = usageSummaryText(jobUsageSummary(job, now), unit, { costDigits: 4 });
  const statusClass = jobStatusClasses[job.status as JobStatus] ?? "text-text-muted";

  const run = (verb: JobVerb) => void action.run(verb);
  const busy = action.busy;

  return (
    <section aria-label="Job detail" className="flex h-full min-h-0 flex-col gap-3 rounded border border-border bg-surface p-3 font-mono">
      <DetailHeader
        title={
          <>
            worker detail : <b title={job.id}>{job.id.slice(0, 8)}</b>
          </>
        }
        closeLabel="Close job detail"
        onClose={onClose}
      />
      {/* What the job is and what can be done with it scrolls in the upper part, so the feed below keeps room to be watched. */}
      <div data-testid="job-detail-body" className="flex max-h-[45%] min-h-0 shrink-0 flex-col gap-3 overflow-auto">
      <div className="flex flex-col gap-1">
        <DetailRow label="status">
          <span className={statusClass}>{job.status}</span>
        </DetailRow>
        {doing !== null && <DetailRow label="doing">{doing}</DetailRow>}
        {deferral !== null && <DetailRow label="deferred">{deferral}</DetailRow>}
        {holder && (
          <DetailRow label="overlap">
            <span className="whitespace-pre-line">{overlapText(holder)}</span>
          </DetailRow>
        )}
        <DetailRow label="agent">{typeof job.provider === "string" && job.provider !== "" ? job.provider : "—"}</DetailRow>
        <DetailRow label="model">{modelText(job.model)}</DetailRow>
        <DetailRow label="exit">{exitText(job)}</DetailRow>
        {failedStatuses.has(job.status) && typeof job.outputTail === "string" && (
          <DetailRow label="output tail">
            <pre className="font-mono whitespace-pre-wrap">{job.outputTail}</pre>
          </DetailRow>
        )}
        <DetailRow label="duration">{formatDuration(jobDurationMs(job, now))}</DetailRow>
        <DetailRow label="tokens">{tokensText(job)}</DetailRow>
        <DetailRow label={usageUnitNouns[unit]}>
          <span title={usage.hover}>{usage.text}</span>
        </DetailRow>
        <DetailRow label="artifacts">
          {Array.isArray(job.artifacts) && job.artifacts.length > 0 ? (
            <span className="whitespace-pre-line">{(job.artifacts as unknown[]).map(String).join("\n")}</span>
          ) : (
            "—"
          )}
        </DetailRow>
      </div>
      <div className="flex flex-wrap gap-2">
        {logs && (
          <>
            <Button size="sm" icon={FileText} busy={action.runningWith({ log: logs.eventLog })} disabled={busy} onClick={() => run({ log: logs.eventLog })}>
              event log
            </Button>
            <Button size="sm" icon={FileText} busy={action.runningWith({ log: logs.stderrLog })} disabled={busy} onClick={() => run({ log: logs.stderrLog })}>
              stderr log
            </Button>
          </>
        )}
        {active && (
          <Button size="sm" icon={SquareTerminal} busy={action.runningWith("terminal")} disabled={busy} onClick={() => run("terminal")}>
            open terminal
          </Button>
        )}
        {active && (
          <ConfirmButton label="Cancel job" icon={Ban} busy={action.runningWith("cancel")} disabled={busy} onConfirm={() => run("cancel")} />
        )}
        {isForceable(job) && (
          <ConfirmButton label="Force start" icon={Zap} busy={action.runningWith("force")} disabled={busy} onConfirm={() => run("force")} />
        )}
        {overridable && (
          <ConfirmButton
            label="Start despite conflict"
            icon={GitMerge}
            busy={action.runningWith("override-conflict")}
            disabled={busy}
            onConfirm={() => run("override-conflict")}
          />
        )}
      </div>
      <div className="flex flex-col gap-1 font-sans text-text-muted">
        {isForceable(job) && (
          <p>Force start skips the slot cap and usage hold. It still waits on write conflicts, an open circuit and an admission pause.</p>
        )}
        {overridable && overridable.kind === "paths" && <p>{conflictNoteText(overridable)}</p>}
        {active && printMode && (
          <p>
            This worker runs in print mode, so its output goes to the worker feed below and the event log, not the terminal. For a live
            session on future jobs, set{" "}
            {onOpenSettings ? (
              <button type="button" onClick={onOpenSettings} className="text-accent underline">
                Settings
              </button>
            ) : (
              "Settings"
            )}{" "}
            → Worker → Execution mode to interactive.
          </p>
        )}
        {!logs && !active && <p>No worker logs recorded for this job.</p>}
        {errorLine !== null && <p className="text-red">{errorLine}</p>}
      </div>
      <JobQuestions jobId={job.id} live={active} />
      <DirectivesSection state={directives} />
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <h3 className="text-text-muted">worker feed</h3>
        {feed.events.length >= jobEventLimit && (
          <span data-testid="worker-feed-held" className="text-text-dim">
            the newest {jobEventLimit} events
          </span>
        )}
        {active && <LiveIndicator connected={feed.connected} reason={feed.problem} testId="worker-feed-live" />}
      </div>
      <div ref={feedBox} onScroll={onFeedScroll} data-testid="worker-feed" className="min-h-24 flex-1 overflow-auto">
        {feed.historyError !== null && <p className="text-red">could not read worker history: {feed.historyError}</p>}
        {feed.events.length === 0 ? (
          <p className="text-text-muted">{feedPlaceholderText(job.status, feed.loading, feed.historyError)}</p>
        ) : (
          <WorkerFeedList rows={rows} />
        )}
      </div>
    </section>
  );
}
