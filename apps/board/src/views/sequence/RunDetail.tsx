import { useEffect, useMemo, useRef, useState } from "react";
import { useRead } from "../../utils/reads";
import { hasStepRoutes } from "../../graph/model";
import { RefreshCw } from "lucide-react";
import { ArtifactFile } from "../../forms/ArtifactTabs";
import { GateAckPanel } from "../../forms/GateAckPanel";
import { JobQuestions } from "../../forms/JobQuestions";
import { MarkdownBody } from "../../forms/MarkdownBody";
import { ParkedQuestions } from "../../forms/ParkedQuestions";
import { runParkContext } from "../../forms/park-context";
import { isPlainObject } from "../../forms/schema-rules";
import type { GateAction } from "../../forms/gate-model";
import { messagingFindBySourceRef } from "../../services/messaging/client";
import type { Message } from "../../services/messaging/message";
import {
  sequenceArchive,
  sequenceCancel,
  sequenceDescribeRun,
  sequenceRePin,
  sequenceResume,
  sequenceRetry,
  sequenceUnarchive,
  sequenceStatus,
  sequenceUpdate,
  type ArchiveResult,
  type UnarchiveResult,
} from "../../services/sequence/client";
import { findPlanArtifact, openRunLink } from "../../services/sequence/plan-artifacts";
import { runStatusClass, type SequenceRun, type SequenceSpec } from "../../services/sequence/records";
import { parseRunWarnings, runWarningTexts } from "../../services/sequence/runs";
import { argumentTooLong } from "../../services/argument-limit";
import { useUsageUnit } from "../../services/usage/unit";
import { runUsageSummary, usageSummaryText, usageUnitNouns, type UsageUnit } from "../../services/usage/units";
import { Button } from "../../ui/Button";
import { RegionBoundary } from "../../ui/RegionBoundary";
import { DetailHeader } from "../../ui/DetailHeader";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { EmptyState } from "../../ui/EmptyState";
import { Input } from "../../ui/Input";
import { Textarea } from "../../ui/Textarea";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useAction, type Action } from "../../utils/actions";
import type { Result } from "../../bridge/result";
import { useClockFormat } from "../../utils/clock-format";
import { useNavigation } from "../navigation";
import { archiveOutcome, detailPollMs, isPolled, lastAwaitingStep, pollErrorText, rePinNotice, runActions, runInputText, runPullRequestUrl, runVersionText, stepsOf, timelineOf, unarchiveOutcome } from "./model";
import { codeTaskCriterionDefaults } from "./step-model";
import { DeputyDecisionsList } from "./DeputyDecisionsList";
import { RepeatedFailurePanel } from "./RepeatedFailurePanel";
import { RunGraphModal } from "./RunGraphModal";
import { StepRunsTable } from "./StepRunsTable";
import { WorkerMessageBox } from "./WorkerMessageBox";
import { deputyDecisionIds, isEscalatedPark, liveWorkerStep, workerMessageTarget } from "./worker-model";

export interface RunDetailProps {
  runId: string;
  onClose: () => void;
  onMutated: () => void;
  onStatusChange: (change: { previous: string | null; next: string }) => void;
}

type PinnedSpec = { kind: "loading" } | { kind: "failed"; message: string } | { kind: "unsupported" } | { kind: "loaded"; spec: SequenceSpec };
type Notice = { tone: "ok" | "error"; text: string; canForce: boolean } | null;

type RunChanges = { title?: string; description?: string };
type RunEditor = { title: string; description: string };
type RePinned = Extract<Awaited<ReturnType<typeof sequenceRePin>>, { ok: true }>["value"];
/** What the panel does to its run, one at a time. */
type RunVerb = "resume" | "retry" | "cancel" | "archive" | "unarchive" | { rePin: { force: boolean } } | { update: RunChanges };

const runVerbDone: Record<"resume" | "retry" | "cancel", string> = { resume: "Run resumed", retry: "Step re-armed", cancel: "Run cancelled" };

async function runVerb(runId: string, verb: RunVerb): Promise<Result<unknown>> {
  if (verb === "resume") return sequenceResume(runId);
  if (verb === "retry") return sequenceRetry(runId);
  if (verb === "cancel") return sequenceCancel(runId);
  if (verb === "archive") return sequenceArchive([runId]);
  if (verb === "unarchive") return sequenceUnarchive([runId]);
  if ("rePin" in verb) return sequenceRePin(runId, verb.rePin);
  return sequenceUpdate(runId, verb.update);
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex gap-3">
      <dt className="w-24 shrink-0 text-text-dim">{label}</dt>
      <dd className="min-w-0 break-words">{children}</dd>
    </div>
  );
}

type RunDetailState = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; run: SequenceRun; pollError: string | null };

/**
 * The run's read: polled every few seconds while the run can still change,
 * else read only when asked; one read at a time, so a read asked after an
 * action answers with the run from after it.
 */
function useRunRead(runId: string) {
  const read = useRead(() => sequenceStatus(runId), {
    key: ["run", runId],
    pollMs: (run) => (run !== null && isPolled(run.status) ? detailPollMs : null),
  });
  const { state: r } = read;
  const state = useMemo(
    (): RunDetailState => (r.kind === "ready" ? { kind: "ready", run: r.value, pollError: r.refreshError } : r.kind === "failed" ? { kind: "error", message: r.message } : r),
    [r],
  );
  const polling = state.kind === "ready" && isPolled(state.run.status);
  return { state, readRun: read.refresh, polling };
}

// A run's panel state (its read, pinned spec, notice, editor, graph) belongs to that run:
// another run starts from its own first read, never under the last run's body and buttons.
export function RunDetail(props: RunDetailProps) {
  return <OneRunDetail key={props.runId} {...props} />;
}

function OneRunDetail({ runId, onClose, onMutated, onStatusChange }: RunDetailProps) {
  const { state, readRun, polling } = useRunRead(runId);
  const { formatTimestamp } = useClockFormat();
  const { navigate } = useNavigation();
  // The park message found for an awaiting step; another step's is not shown.
  const [parkFound, setParkFound] = useState<{ stepRunId: string; message: Message | null } | null>(null);
  const [parkLookups, setParkLookups] = useState(0);
  // The pinned spec and the plan are held with what they were read for (name, version and
  // re-pins; project): the panel shown again keeps them, so an open graph dialog and an
  // expanded plan stay; a new subject shows loading.
  const [pinnedRead, setPinnedRead] = useState<{ key: string; pinned: PinnedSpec } | null>(null);
  const [rePins, setRePins] = useState(0);
  const [notice, setNotice] = useState<Notice>(null);
  const [planRead, setPlanRead] = useState<{ key: string; path: string | null } | null>(null);
  const [editor, setEditor] = useState<RunEditor | null>(null);
  const [graphOpen, setGraphOpen] = useState(false);
  const { unit } = useUsageUnit();
  // The status last reported for this run (the panel is one run's).
  const reported = useRef<string | null>(null);

  const run = state.kind === "ready" ? state.run : null;
  const awaiting = run ? lastAwaitingStep(run) : null;
  const awaitingId = awaiting?.id ?? null;
  const parkMessage = awaitingId !== null && parkFound?.stepRunId === awaitingId ? parkFound.message : null;

  // The message that parked the awaiting step; looked up again on each poll until found.
  useEffect(() => {
    if (awaitingId === null) return;
    let live = true;
    void messagingFindBySourceRef({ sourceApp: "sequence", sourceRef: { runId, stepRunId: awaitingId } }).then((found) => {
      if (live) setParkFound({ stepRunId: awaitingId, message: found.ok ? (found.value.at(-1) ?? null) : null });
    });
    return () => {
      live = false;
    };
  }, [runId, awaitingId, parkLookups]);

  // A worker's park message carries its questions, so a failed first lookup is retried for it too.
  const needsParkLookup = polling && awaiting !== null && parkMessage === null;
  useEffect(() => {
    if (!needsParkLookup) return;
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") setParkLookups((n) => n + 1);
    }, 3000);
    return () => clearInterval(timer);
  }, [needsParkLookup]);

  // Held back while the graph dialog is open; the change is reported when it closes.
  useEffect(() => {
    if (graphOpen || run === null || run.id !== runId) return;
    const last = reported.current;
    if (last === run.status) return;
    reported.current = run.status;
    onStatusChange({ previous: last, next: run.status });
  }, [run, runId, onStatusChange, graphOpen]);

  const sequenceName = text(run?.sequenceName);
  const version = run?.sequenceVersion;
  const pinnedKey = JSON.stringify([sequenceName, version ?? null, rePins]);
  const pinned: PinnedSpec = pinnedRead?.key === pinnedKey ? pinnedRead.pinned : { kind: "loading" };
  // A pinned spec does not change under its version: read once for each (a failed read is
  // tried again when the panel is shown again).
  const pinnedHeld = pinnedRead?.key === pinnedKey && pinnedRead.pinned.kind !== "failed";
  useEffect(() => {
    if (sequenceName === null || pinnedHeld) return;
    let live = true;
    void sequenceDescribeRun(sequenceName, runId).then((answer) => {
      if (!live) return;
      if (!answer.ok) console.warn(`[board] could not read the spec run ${runId} is pinned to`, answer.error.message);
      setPinnedRead({
        key: pinnedKey,
        pinned: !answer.ok ? { kind: "failed", message: answer.error.message } : answer.value === null ? { kind: "unsupported" } : { kind: "loaded", spec: answer.value },
      });
    });
    return () => {
      live = false;
    };
  }, [runId, sequenceName, pinnedKey, pinnedHeld]);

  const projectId = run === null ? undefined : text(run.projectId);
  const ready = run !== null;
  const planKey = projectId ?? "";
  const plan = planRead?.key === planKey ? planRead.path : null;
  // Looked for again when the panel is shown again, under the plan already shown.
  useEffect(() => {
    if (!ready) return;
    let live = true;
    void findPlanArtifact(projectId ?? null, runId).then((path) => live && setPlanRead({ key: planKey, path }));
    return () => {
      live = false;
    };
  }, [ready, projectId, runId, planKey]);

  const live = run === null ? null : liveWorkerStep(run);

  // The panel's actions, one at a time: each stays busy until the run read it asks for lands.
  const action = useAction((verb: RunVerb) => runVerb(runId, verb), {
    onSuccess: (answer, verb) => {
      if (typeof verb === "string" && verb in runVerbDone) toastSuccess(runVerbDone[verb as keyof typeof runVerbDone]);
      else if (verb === "archive" || verb === "unarchive") {
        const outcome = verb === "unarchive" ? unarchiveOutcome(answer as UnarchiveResult) : archiveOutcome(answer as ArchiveResult);
        (outcome.ok ? toastSuccess : toastError)(outcome.message);
      } else if (typeof verb === "object" && "rePin" in verb) {
        const rePinned = answer as RePinned;
        setRePins((n) => n + 1);
        setNotice({ tone: "ok", text: rePinNotice(rePinned.sequencePath, awaiting !== null, rePinned.inputRewritten), canForce: false });
      } else {
        toastSuccess("Run updated");
        setEditor(null);
      }
      onMutated();
      return readRun();
    },
    onFailure: (message, verb) => {
      if (typeof verb === "object" && "rePin" in verb) setNotice({ tone: "error", text: message, canForce: message.includes("--force") });
      else toastError(message);
    },
  });

  const rePin = (force: boolean) => {
    if (action.busy) return;
    setNotice(null);
    void action.run({ rePin: { force } });
  };

  const save = () => {
    if (editor === null || run === null) return;
    const changes: RunChanges = {};
    const title = editor.title.trim();
    const description = editor.description.trim();
    if (title !== (text(run.title) ?? "")) changes.title = title;
    if (description !== (text(run.description) ?? "")) changes.description = description;
    if (Object.keys(changes).length === 0) return setEditor(null);
    const tooLong = argumentTooLong("The title", title) ?? argumentTooLong("The description", description);
    if (tooLong !== null) return toastError(tooLong);
    void action.run({ update: changes });
  };

  return (
    <section aria-label="Run detail" className="flex h-full flex-col gap-3 overflow-auto p-3">
      <DetailHeader
        title={
          <>
            sequence run : <span title={runId}>{runId.slice(0, 8)}</span>
          </>
        }
        closeLabel="Close run detail"
        onClose={onClose}
      >
        <Button size="xs" variant="ghost" icon={RefreshCw} aria-label="Refresh run" title="Refresh run" onClick={() => void readRun()} />
      </DetailHeader>
      {live !== null && <JobQuestions jobId={live.jobId} live />}
      {state.kind === "ready" && state.pollError !== null && (
        <p role="status" className="rounded border border-yellow p-2 text-yellow">
          {pollErrorText(state.pollError, polling)}
        </p>
      )}
      {state.kind === "loading" && <p className="text-text-muted">Loading run…</p>}
      {state.kind === "error" && <p className="text-red">status failed, {state.message}</p>}
      {run !== null && (
        <RunBody
          key={run.id}
          run={run}
          pinned={pinned}
          formatTime={formatTimestamp}
          notice={notice}
          action={action}
          plan={plan}
          unit={unit}
          graphOpen={graphOpen}
          setGraphOpen={setGraphOpen}
          editor={editor}
          setEditor={setEditor}
          onSave={save}
          onRePin={rePin}
          onOpenRun={(id) => navigate("sequence", { kind: "row", id })}
          onOpenJob={(id) => navigate("dispatch", { kind: "row", id })}
          parkMessage={parkMessage}
          onAcked={readRun}
        />
      )}
    </section>
  );
}

interface RunBodyProps {
  run: SequenceRun;
  pinned: PinnedSpec;
  formatTime: (value: string | null | undefined) => string;
  notice: Notice;
  action: Action<RunVerb, unknown>;
  plan: string | null;
  unit: UsageUnit;
  graphOpen: boolean;
  setGraphOpen: (open: boolean) => void;
  editor: RunEditor | null;
  setEditor: (editor: RunEditor | null) => void;
  onSave: () => void;
  onRePin: (force: boolean) => void;
  onOpenRun: (id: string) => void;
  onOpenJob: (id: string) => void;
  parkMessage: Message | null;
  onAcked: () => Promise<unknown>;
}

function RunBody(props: RunBodyProps) {
  const { run, pinned, formatTime, notice, action, plan, editor, setEditor, graphOpen, setGraphOpen } = props;
  const out = action.state.kind === "running" ? action.state.input : null;
  const saving = typeof out === "object" && out !== null && "update" in out;
  const rePinning = typeof out === "object" && out !== null && "rePin" in out;
  // One button per verb: busy while its own press is out, each disabled while any is.
  const verbButton = (verb: "resume" | "retry" | "cancel" | "archive" | "unarchive") => ({
    busy: action.runningWith(verb),
    disabled: action.busy,
    onClick: () => void action.run(verb),
  });
  const actions = runActions(run);
  const pr = runPullRequestUrl(run);
  const warnings = runWarningTexts(parseRunWarnings(run));
  const input = runInputText(run.input);
  const steps = stepsOf(run);
  const timeline = timelineOf(run);
  const awaiting = lastAwaitingStep(run);
  const error = isPlainObject(run.error) ? run.error : null;
  const dependsOn = Array.isArray(run.dependsOn) ? run.dependsOn.filter((d): d is string => typeof d === "string") : [];
  const time = (v: unknown) => (typeof v === "string" ? formatTime(v) : "—");
  const title = text(run.title);
  const description = text(run.description);
  const outcome = text(run.outcomeSummary);
  const outcomeDetail = text(run.outcomeDetail);
  const graphSpec = pinned.kind === "loaded" && hasStepRoutes(pinned.spec) ? pinned.spec : null;
  const usage = usageSummaryText(runUsageSummary(run), props.unit);
  const escalated = isEscalatedPark(props.parkMessage);
  const decisionIds = deputyDecisionIds(run);
  return (
    <>
      {editor !== null ? (
        <div className="flex flex-col gap-2">
          <label className="flex flex-col gap-1">
            <span className="text-text-dim">Title</span>
            <Input placeholder="Run title" value={editor.title} onChange={(e) => setEditor({ ...editor, title: e.target.value })} />
          </label>
          <label className="flex flex-col gap-1">
            <span className="text-text-dim">Description</span>
            <Textarea rows={3} placeholder="Optional description" value={editor.description} onChange={(e) => setEditor({ ...editor, description: e.target.value })} />
          </label>
          <div className="flex gap-2">
            <Button disabled={action.busy} busy={saving} onClick={props.onSave}>
              Save
            </Button>
            <Button variant="ghost" disabled={saving} onClick={() => setEditor(null)}>
              Cancel
            </Button>
          </div>
        </div>
      ) : (
        (title !== null || description !== null) && (
          <div>
            {title !== null && <p className="font-semibold wrap-anywhere">{title}</p>}
            {description !== null && <MarkdownBody body={description} />}
          </div>
        )
      )}
      {(outcome !== null || outcomeDetail !== null) && (
        <div className="rounded border border-border p-2">
          {outcome !== null && <p className="font-semibold wrap-anywhere">{outcome}</p>}
          {outcomeDetail !== null && <MarkdownBody body={outcomeDetail} />}
        </div>
      )}
      {warnings.length > 0 && (
        <div className="rounded border border-yellow p-2 text-yellow">
          <p>{warnings.length} warning(s)</p>
          <ul className="list-disc pl-5">
            {warnings.map((w, i) => (
              <li key={i}>{w}</li>
            ))}
          </ul>
        </div>
      )}
      <DeputyDecisionsList ids={decisionIds} />
      <dl className="flex flex-col gap-1 font-mono text-xs">
        <Row label="sequence">
          {text(run.sequenceName)} {runVersionText(run)}
        </Row>
        <Row label="status">
          <span className={runStatusClass(run.status)}>{run.status}</span>
        </Row>
        <Row label="current">{text(run.currentStep) ?? "—"}</Row>
        {pr !== null && (
          <Row label="pr">
            <button type="button" className="text-accent underline" onClick={() => void openRunLink(pr)}>
              {pr}
            </button>
          </Row>
        )}
        {dependsOn.length > 0 && (
          <Row label="depends on">
            {dependsOn.map((id) => (
              <button key={id} type="button" title={id} className="mr-2 text-accent underline" onClick={() => props.onOpenRun(id)}>
                {id.slice(0, 8)}
              </button>
            ))}
          </Row>
        )}
        <Row label={usageUnitNouns[props.unit]}>
          <span title={usage.hover}>{usage.text}</span>
        </Row>
        <Row label="project">{text(run.projectId) ?? "—"}</Row>
        <Row label="started">{time(run.startedAt)}</Row>
        <Row label="finished">{time(run.finishedAt)}</Row>
        {error !== null && (
          <Row label="error">
            <span className="text-red">{String(error.message ?? "")}</span>
            {typeof error.failedStep === "string" && ` @ ${error.failedStep} attempt ${String(error.failedAttempt ?? "")}`}
          </Row>
        )}
      </dl>
      <div className="flex flex-wrap gap-2">
        {editor === null && (
          <Button size="sm" title="Edit the run's title and description" onClick={() => setEditor({ title: title ?? "", description: description ?? "" })}>
            Edit
          </Button>
        )}
        {graphSpec && (
          <Button size="sm" title="Draw this run on its pinned sequence" onClick={() => setGraphOpen(true)}>
            Graph
          </Button>
        )}
        {pinned.kind === "failed" && (
          <Button size="sm" disabled title={pinned.message} aria-description={pinned.message}>
            Graph
          </Button>
        )}
        {actions.resume && (
          <Button size="sm" {...verbButton("resume")}>
            Resume
          </Button>
        )}
        {actions.rePin && (
          <Button size="sm" title="Re-point this run at its sequence file as it stands on disk" busy={rePinning} disabled={action.busy} onClick={() => props.onRePin(false)}>
            Re-pin
          </Button>
        )}
        {actions.retry && (
          <Button size="sm" title="Re-arm the latest step and re-dispatch it" {...verbButton("retry")}>
            Retry step
          </Button>
        )}
        {actions.cancel && <ConfirmButton label="Cancel run" busy={action.runningWith("cancel")} disabled={action.busy} onConfirm={() => void action.run("cancel")} />}
        {actions.archive && (
          <Button size="sm" title="Stamp this run as dealt with" {...verbButton("archive")}>
            Archive run
          </Button>
        )}
        {actions.unarchive && (
          <Button size="sm" title="Clear this run's triage stamp" {...verbButton("unarchive")}>
            Unarchive run
          </Button>
        )}
      </div>
      {notice !== null && (
        <div role={notice.tone === "ok" ? "status" : "alert"} className={notice.tone === "ok" ? "text-green" : "text-red"}>
          <p>{notice.text}</p>
          {notice.canForce && <ConfirmButton label="Force re-pin" confirmLabel="Confirm force re-pin?" busy={rePinning} disabled={action.busy} onConfirm={() => props.onRePin(true)} />}
        </div>
      )}
      {input !== null && (
        <details>
          <summary className="cursor-pointer text-text-dim">{input.label}</summary>
          <pre className="whitespace-pre-wrap font-mono text-xs">{input.text}</pre>
        </details>
      )}
      {plan !== null && (
        <details>
          <summary className="cursor-pointer text-text-dim">Proposed plan</summary>
          <ArtifactFile path={plan} mediaType="text/markdown" />
        </details>
      )}
      <WorkerMessageBox target={workerMessageTarget(run, escalated)} />
      {graphOpen && graphSpec && (
        <RegionBoundary region="The run graph" variant="dialog" onClose={() => setGraphOpen(false)}>
          <RunGraphModal spec={graphSpec} run={run} formatTime={time} onOpenJob={props.onOpenJob} onClose={() => setGraphOpen(false)} />
        </RegionBoundary>
      )}
      <section aria-label="Steps" className="flex flex-col gap-2">
        {timeline.length === 0 ? (
          <EmptyState title="No steps yet." />
        ) : (
          <>
            {awaiting !== null && <GatePanel run={run} step={awaiting} message={props.parkMessage} escalated={escalated} onAcked={props.onAcked} />}
            <h3 className="text-text-dim">step timeline</h3>
            <StepRunsTable steps={timeline} formatTime={time} onOpenJob={props.onOpenJob} parkContext={runParkContext(steps)} />
          </>
        )}
      </section>
    </>
  );
}

interface GatePanelProps {
  run: SequenceRun;
  step: NonNullable<ReturnType<typeof lastAwaitingStep>>;
  message: Message | null;
  escalated: boolean;
  onAcked: () => Promise<unknown>;
}

function GatePanel({ run, step, message, escalated, onAcked }: GatePanelProps) {
  if (step.kind === "worker" && escalated) {
    return <RepeatedFailurePanel runId={run.id} stepName={step.stepName} body={typeof message?.body === "string" ? message.body : ""} onRetried={onAcked} />;
  }
  if (step.kind === "worker") {
    return <ParkedQuestions runId={run.id} stepName={step.stepName} stepRunId={step.id} message={message} onAcked={onAcked} />;
  }
  const sequenceName = text(run.sequenceName) ?? "";
  const prefill = sequenceName === "code-task" && step.stepName === "readiness_blocked" ? codeTaskCriterionDefaults(stepsOf(run)) : null;
  return (
    <GateAckPanel
      runId={run.id}
      sequenceName={sequenceName}
      projectId={text(run.projectId)}
      stepName={step.stepName}
      stepRunId={step.id}
      message={message}
      offeredActions={Array.isArray(step.offeredActions) ? (step.offeredActions as GateAction[]) : null}
      initialFormDefaults={prefill ?? undefined}
      onAcked={onAcked}
    />
  );
}
