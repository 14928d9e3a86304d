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
  const [busy, setBusy] = useState<null | string>(null);
  const [planRead, setPlanRead] = useState<{ key: string; path: string | null } | null>(null);
  const [editor, setEditor] = useState<null | { title: string; description: string; saving: boolean }>(null);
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

  const afterAction = () => {
    onMutated();
    void readRun();
  };

  const act = async (name: string, call: () => Promise<{ ok: boolean; error?: Error }>, success: string) => {
    setBusy(name);
    const result = await call();
    setBusy(null);
    if (!result.ok) return toastError(result.error?.message ?? `${name} failed`);
    toastSuccess(success);
    afterAction();
  };

  const rePin = async (force: boolean) => {
    setNotice(null);
    setBusy("re-pin");
    const result = await sequenceRePin(runId, { force });
    setBusy(null);
    if (!result.ok) {
      setNotice({ tone: "error", text: result.error.message, canForce: result.error.message.includes("--force") });
      return;
    }
    setRePins((n) => n + 1);
    setNotice({ tone: "ok", text: rePinNotice(result.value.sequencePath, awaiting !== null, result.value.inputRewritten), canForce: false });
    afterAction();
  };

  const archive = async (un: boolean) => {
    setBusy("archive");
    const result = un ? await sequenceUnarchive([runId]) : await sequenceArchive([runId]);
    setBusy(null);
    if (!result.ok) return toastError(result.error.message);
    const outcome = "unarchived" in result.value ? unarchiveOutcome(result.value as UnarchiveResult) : archiveOutcome(result.value as ArchiveResult);
    (outcome.ok ? toastSuccess : toastError)(outcome.message);
    afterAction();
  };

  const save = async () => {
    if (editor === null || run === null) return;
    const changes: { title?: string; description?: string } = {};
    const title = editor.title.trim();
    const description = editor.description.trim();
    if (title !== (text(run.title) ?? "")) changes.title = title;
    if (description !== (text(run.description) ?? "")) changes.description = description;
    if (Object.keys(changes).length === 0) return setEditor(null);
    const tooLong = argumentTooLong("The title", title) ?? argumentTooLong("The description", description);
    if (tooLong !== null) return toastError(tooLong);
    setEditor({ ...editor, saving: true });
    const result = await sequenceUpdate(runId, changes);
    if (!result.ok) {
      setEditor({ ...editor, saving: false });
      return toastError(result.error.message);
    }
    toastSuccess("Run updated");
    setEditor(null);
    afterAction();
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
          busy={busy}
          plan={plan}
          unit={unit}
          graphOpen={graphOpen}
          setGraphOpen={setGraphOpen}
          editor={editor}
          setEditor={setEditor}
          onSave={() => void save()}
          onRePin={(force) => void rePin(force)}
          onResume={() => void act("resume", () => sequenceResume(runId), "Run resumed")}
          onRetry={() => void act("retry", () => sequenceRetry(runId), "Step re-armed")}
          onCancel={() => void act("cancel", () => sequenceCancel(runId), "Run cancelled")}
          onArchive={(un) => void archive(un)}
          onOpenRun={(id) => navigate("sequence", { kind: "row", id })}
          onOpenJob={(id) => navigate("dispatch", { kind: "row", id })}
          parkMessage={parkMessage}
          onAcked={() => void readRun()}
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
  busy: string | null;
  plan: string | null;
  unit: UsageUnit;
  graphOpen: boolean;
  setGraphOpen: (open: boolean) => void;
  editor: null | { title: string; description: string; saving: boolean };
  setEditor: (editor: null | { title: string; description: string; saving: boolean }) => void;
  onSave: () => void;
  onRePin: (force: boolean) => void;
  onResume: () => void;
  onRetry: () => void;
  onCancel: () => void;
  onArchive: (un: boolean) => void;
  onOpenRun: (id: string) => void;
  onOpenJob: (id: string) => void;
  parkMessage: Message | null;
  onAcked: () => void;
}

function RunBody(props: RunBodyProps) {
  const { run, pinned, formatTime, notice, busy, plan, editor, setEditor, graphOpen, setGraphOpen } = props;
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
            <Button disabled={editor.saving} busy={editor.saving} onClick={props.onSave}>
              Save
            </Button>
            <Button variant="ghost" disabled={editor.saving} onClick={() => setEditor(null)}>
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
          <Button size="sm" title="Edit the run's title and description" onClick={() => setEditor({ title: title ?? "", description: description ?? "", saving: false })}>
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
          <Button size="sm" busy={busy === "resume"} disabled={busy !== null} onClick={props.onResume}>
            Resume
          </Button>
        )}
        {actions.rePin && (
          <Button size="sm" title="Re-point this run at its sequence file as it stands on disk" busy={busy === "re-pin"} disabled={busy !== null} onClick={() => props.onRePin(false)}>
            Re-pin
          </Button>
        )}
        {actions.retry && (
          <Button size="sm" title="Re-arm the latest step and re-dispatch it" busy={busy === "retry"} disabled={busy !== null} onClick={props.onRetry}>
            Retry step
          </Button>
        )}
        {actions.cancel && <ConfirmButton label="Cancel run" busy={busy === "cancel"} disabled={busy !== null} onConfirm={props.onCancel} />}
        {actions.archive && (
          <Button size="sm" title="Stamp this run as dealt with" busy={busy === "archive"} disabled={busy !== null} onClick={() => props.onArchive(false)}>
            Archive run
          </Button>
        )}
        {actions.unarchive && (
          <Button size="sm" title="Clear this run's triage stamp" busy={busy === "archive"} disabled={busy !== null} onClick={() => props.onArchive(true)}>
            Unarchive run
          </Button>
        )}
      </div>
      {notice !== null && (
        <div role={notice.tone === "ok" ? "status" : "alert"} className={notice.tone === "ok" ? "text-green" : "text-red"}>
          <p>{notice.text}</p>
          {notice.canForce && <ConfirmButton label="Force re-pin" confirmLabel="Confirm force re-pin?" onConfirm={() => props.onRePin(true)} />}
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
  onAcked: () => void;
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
