// The operator's side of a human gate: what the gate offers, gathered from the
// step run, the park message and the definition, and exactly one "ack" per press.
import { useId, useState } from "react";
import { Check, MessageSquare } from "lucide-react";
import { ok, type Result } from "../bridge/result";
import { argumentTooLong } from "../services/argument-limit";
import type { Message } from "../services/messaging/message";
import { GateMovedOnError, sequenceAck } from "../services/sequence/client";
import { CheckCheckIcon, pullRequestState, type PullRequestState } from "../services/source-control";
import { Button } from "../ui/Button";
import { cx } from "../ui/cx";
import { Textarea } from "../ui/Textarea";
import { toast, toastError } from "../ui/toast-store";
import { AckQuestions } from "./AckQuestions";
import { ArtifactTabs } from "./ArtifactTabs";
import { useGateBrief, useGateDefinition, useGateForm } from "./gate-hooks";
import { GateFormView } from "./GateFormView";
import {
  ackReceipt,
  actionAckData,
  firstPullRequestLink,
  gateActionsOf,
  guidanceNote,
  isMergeConfirmation,
  orderActions,
  quotedList,
  resolveActions,
  takesFeedback,
  type AckReceipt,
  type GateAction,
} from "./gate-model";
import { MarkdownBody } from "./MarkdownBody";
import { firstLine } from "./park-context";
import { messageStepRunId } from "./ParkedQuestions";
import { fillRecommendedPicks, hasAnyPick, hasRecommendedOption, nonQuestionArtifacts, questionsOfArtifacts } from "./questions";
import { ReviewFindings } from "./ReviewFindings";
import { SchemaForm, schemaDefaultValue } from "./SchemaForm";
import { isPlainObject } from "./schema-rules";
import { Checkbox } from "../ui/Checkbox";
import { useOwnedState } from "../ui/owned-state";
import { useAction } from "../utils/actions";

export interface GateAckPanelProps {
  runId: string;
  sequenceName: string;
  projectId: string | null;
  stepName: string;
  stepRunId?: string | null;
  message: Message | null;
  offeredActions?: GateAction[] | null;
  /** Called after a successful acknowledgement; a promise (the read it asks for) keeps the buttons busy until it settles. */
  onAcked?: () => unknown;
  onAckReceipt?: (receipt: AckReceipt) => void;
  previewDelayMs?: number;
  initialFormDefaults?: Readonly<Record<string, unknown>>;
}

export const movedOnText = "This gate has moved on: reload to see what the run is waiting on now.";

// Everything the operator typed belongs to one gate: a new gate starts afresh.
export function GateAckPanel(props: GateAckPanelProps) {
  return <Gate key={`${props.runId}\0${props.stepName}\0${props.stepRunId ?? ""}`} {...props} />;
}

type PrCheck = { kind: "idle" } | { kind: "checking" } | { kind: "done"; state: PullRequestState } | { kind: "error"; message: string };

function Gate({
  runId,
  sequenceName,
  projectId,
  stepName,
  stepRunId = null,
  message,
  offeredActions = null,
  onAcked,
  onAckReceipt,
  previewDelayMs = 300,
  initialFormDefaults,
}: GateAckPanelProps) {
  const payload = isPlainObject(message?.payload) ? message.payload : {};
  const definition = useGateDefinition(sequenceName, projectId, stepName);
  const stepActions = definition.kind === "ready" ? definition.actions : null;
  const actions = resolveActions(offeredActions, gateActionsOf(payload.actions), stepActions);
  const hasActions = actions.length > 0;

  const payloadSchema = isPlainObject(payload.ackJsonSchema) ? payload.ackJsonSchema : null;
  const schema = payloadSchema ?? (definition.kind === "ready" ? definition.schema : null);
  const schemaKnown = payloadSchema !== null || definition.kind !== "loading";

  const questions = questionsOfArtifacts(payload.artifacts);
  const questionsKey = JSON.stringify(questions);
  const artifacts = nonQuestionArtifacts(payload.artifacts);

  const belongs = stepRunId !== null && stepRunId === messageStepRunId(message);
  const showPrompt = typeof payload.showPrompt === "boolean" ? payload.showPrompt : definition.kind === "ready" && definition.showPrompt;
  const excerpt = typeof payload.excerpt === "string" ? payload.excerpt.trim() : "";
  const body = typeof message?.body === "string" ? message.body : "";
  const reviewBody = belongs && excerpt === "" && showPrompt && body !== "" ? body : "";

  const form = useGateForm({ runId, stepName, stepRunId, enabled: hasActions, initialFormDefaults, previewDelayMs });
  const brief = useGateBrief(runId, stepName, stepRunId);

  // Picks belong to the questions shown; another question set starts with none.
  const [picks, setPicks] = useOwnedState<number[][]>(questionsKey, []);
  const [guidance, setGuidance] = useState("");
  const [alert, setAlert] = useState<string | null>(null);
  const guidanceId = useId();
  const [submitError, setSubmitError] = useState<string | null>(null);
  const [pr, setPr] = useState<PrCheck>({ kind: "idle" });

  // The Ack section of a gate without actions. The mode and the form's value
  // belong to the schema: once it is known (or another), no schema means raw
  // JSON and a schema starts the form at its defaults.
  const schemaKey = schemaKnown ? JSON.stringify(schema) : null;
  const [rawMode, setRawMode] = useOwnedState(schemaKey, () => schemaKey !== null && schema === null);
  const [formValue, setFormValue] = useOwnedState<unknown>(schemaKey, () => (schema !== null ? schemaDefaultValue(schema) : undefined));
  const [rawText, setRawText] = useState("{}");
  const [ackOpen, setAckOpen] = useState(true);

  // One acknowledgement per gate: an answered gate stays answered (a second press would ack whatever
  // the run waits on next), and a gate that moved on sends nothing more.
  const ack = useAction(
    async ({ data }: { data: unknown; action: GateAction | null }): Promise<Result<"acked" | "moved-on">> => {
      setSubmitError(null);
      const result: Result<void> = await sequenceAck(runId, data, stepRunId !== null ? { stepRunId } : {});
      if (!result.ok && result.error instanceof GateMovedOnError) return ok("moved-on");
      return result.ok ? ok("acked") : result;
    },
    {
      onSuccess: (answer, { action }) => {
        if (answer === "moved-on") return;
        const receipt = ackReceipt(stepName, action);
        toast(receipt.kind, receipt.message);
        onAckReceipt?.(receipt);
        return onAcked?.();
      },
      onFailure: toastError,
    },
  );
  const sending = ack.busy;
  const movedOn = ack.state.kind === "settled" && ack.state.answer === "moved-on";
  const answered = ack.state.kind === "settled";

  const send = (data: unknown, action: GateAction | null) => {
    const tooLong = argumentTooLong("The acknowledgement", JSON.stringify(data) ?? "null");
    if (tooLong !== null) return toastError(tooLong);
    if (!answered) void ack.run({ data, action });
  };

  const sendAction = (action: GateAction, chosenPicks = picks) => {
    const built = actionAckData(action, { guidance, questions, picks: chosenPicks, formValues: form.values });
    if (!built.ok) {
      setAlert(built.alert);
      document.getElementById(guidanceId)?.focus();
      return;
    }
    send(built.data, action);
  };

  const sendAckSection = () => {
    if (!rawMode) return send(formValue, null);
    let data: unknown;
    try {
      data = JSON.parse(rawText);
    } catch (error) {
      setSubmitError(`not valid JSON: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    send(data, null);
  };

  const prUrl = firstPullRequestLink(artifacts);
  const checkPr = async (url: string) => {
    setPr({ kind: "checking" });
    const result = await pullRequestState(url);
    setPr(result.ok ? { kind: "done", state: result.value } : { kind: "error", message: result.error.message });
  };
  const prMerged = pr.kind === "done" && pr.state.merged;

  const feedbackActions = actions.filter(takesFeedback);
  const questionsShown = questions.length > 0 && feedbackActions.length > 0;
  const picksActions = actions.filter((a) => a.picksField !== undefined);
  const acceptAll = questionsShown && hasRecommendedOption(questions) && picksActions.length === 1 ? picksActions[0] : undefined;
  const needsGuidance = actions.some((a) => a.textRequired === true);
  const disabled = sending || answered;

  const prBlock = prUrl !== null && (
    <div className="flex flex-wrap items-center gap-2 text-xs">
      <Button size="sm" icon={CheckCheckIcon} busy={pr.kind === "checking"} disabled={sending || pr.kind === "checking"} onClick={() => void checkPr(prUrl)}>
        {pr.kind === "checking" ? "Checking…" : "Check GitHub"}
      </Button>
      {pr.kind === "done" &&
        (pr.state.merged ? (
          <span className="text-green">PR merged on GitHub ✓, confirm below.</span>
        ) : (
          <span className="text-text-muted">
            PR state: {pr.state.state}
            {pr.state.mergeable !== null ? ` (${pr.state.mergeable})` : ""}, not merged
          </span>
        ))}
      {pr.kind === "error" && <span className="text-red">gh pr view failed, {pr.message}</span>}
    </div>
  );
  const movedOnNote = movedOn && <span className="text-xs text-yellow">{movedOnText}</span>;

  return (
    <section aria-label={`Gate ${stepName}`} className="flex flex-col gap-3">
      <ArtifactTabs artifacts={artifacts} />
      <div className="rounded border border-yellow/60 bg-yellow/10 p-2 text-xs text-yellow">
        Awaiting human ack on step <strong>{stepName}</strong>
      </div>
      {brief !== null ? (
        <div className="flex flex-col gap-1 text-xs">
          <p className="text-text">{brief.headline}</p>
          {brief.facts.length > 0 && (
            <dl className="grid grid-cols-[auto_1fr] gap-x-3">
              {brief.facts.map((f, i) => (
                <div key={i} className="contents">
                  <dt className="text-text-muted">{f.label}</dt>
                  <dd className={cx("text-text", i === 0 && "font-bold")}>{f.value}</dd>
                </div>
              ))}
            </dl>
          )}
        </div>
      ) : (
        firstLine(reviewBody) !== "" && <p className="text-xs text-text">{firstLine(reviewBody)}</p>
      )}
      {typeof payload.artifactsError === "string" && (
        <p className="text-xs text-red">artifacts() failed at park time, {payload.artifactsError}</p>
      )}
      {hasActions && form.fields !== null && (
        <GateFormView fields={form.fields} values={form.values} preview={form.preview} disabled={sending} onChange={form.setValue} />
      )}
      {questionsShown && <AckQuestions questions={questions} picks={picks} onChange={setPicks} disabled={disabled} />}
      {!hasActions && (
        <>
          {prBlock}
          {submitError !== null && <p role="alert" className="text-xs text-red">{submitError}</p>}
          <details open={ackOpen} onToggle={(e) => setAckOpen(e.currentTarget.open)} className="text-xs">
            <summary className="cursor-pointer text-text">Ack</summary>
            <div className="mt-2 flex flex-col gap-2">
              <label className="flex items-center gap-2 text-text-muted">
                <Checkbox checked={rawMode} onChange={(e) => setRawMode(e.target.checked)} />
                Raw JSON
              </label>
              {rawMode ? (
                <Textarea
                  aria-label="Ack data"
                  rows={4}
                  spellCheck={false}
                  className="font-mono"
                  placeholder={'{"approved": true}'}
                  value={rawText}
                  onChange={(e) => setRawText(e.target.value)}
                />
              ) : !schemaKnown ? (
                <p className="text-text-muted">Loading schema…</p>
              ) : schema !== null ? (
                <SchemaForm schema={schema} value={formValue} onChange={setFormValue} />
              ) : null}
              {definition.kind === "error" && payloadSchema === null && (
                <p className="text-yellow">schema fetch failed, {definition.message}</p>
              )}
              <div className="flex items-center justify-end gap-2">
                {movedOnNote}
                <Button size="sm" tone="green" icon={Check} busy={sending} disabled={disabled} onClick={sendAckSection}>
                  {sending ? "Acking…" : "Submit ack"}
                </Button>
              </div>
            </div>
          </details>
        </>
      )}
      {belongs && excerpt !== "" && (
        <details key={`excerpt-${stepRunId}`} className="text-xs">
          <summary className="cursor-pointer text-text-muted">Prompt excerpt</summary>
          <MarkdownBody body={excerpt} />
        </details>
      )}
      {reviewBody !== "" && <ReviewFindings key={`review-${stepRunId}`} body={reviewBody} />}
      {hasActions && (
        <div className="sticky bottom-0 flex flex-col gap-2 border-t border-border bg-bg py-2">
          {prBlock}
          {guidanceNote(actions) !== null && <p className="text-xs text-text-muted">{guidanceNote(actions)}</p>}
          {actions.some((a) => a.textField !== undefined) && (
            <Textarea
              id={guidanceId}
              rows={3}
              spellCheck
              aria-label="Guidance for the action you click"
              aria-invalid={alert !== null || undefined}
              placeholder={needsGuidance ? "Guidance for the action you click…" : "Guidance, sent with whichever button you click (optional)…"}
              value={guidance}
              onChange={(e) => {
                setGuidance(e.target.value);
                if (e.target.value.trim() !== "") setAlert(null);
              }}
            />
          )}
          {alert !== null && (
            <p role="alert" className="text-xs text-red">
              {alert}
            </p>
          )}
          <div className="flex flex-wrap items-center justify-end gap-2">
            {movedOnNote}
            {acceptAll && (
              <Button size="sm" disabled={disabled} onClick={() => sendAction(acceptAll, fillRecommendedPicks(questions, picks))}>
                {hasAnyPick(questions, picks) ? "Accept recommendations for the rest" : "Accept all recommendations"}
              </Button>
            )}
            {orderActions(actions).map((a, i) => (
              <Button
                key={`${i}-${a.label}`}
                size="sm"
                tone={a.variant === "primary" ? "green" : a.variant === "danger" ? "red" : "neutral"}
                icon={a.variant !== "primary" && a.textField !== undefined ? MessageSquare : Check}
                busy={sending}
                disabled={disabled}
                className={cx(prMerged && isMergeConfirmation(a) && "ring-2 ring-green")}
                onClick={() => sendAction(a)}
              >
                {a.label}
              </Button>
            ))}
          </div>
          {questionsShown && actions.some((a) => !takesFeedback(a)) && (
            <p className="text-2xs text-text-muted">Your answers are sent with {quotedList(feedbackActions.map((a) => a.label))} only.</p>
          )}
        </div>
      )}
    </section>
  );
}
