// A worker step parked on the operator's answers: pick, then release it with one "ack".
import { useId, useState } from "react";
import { Send, Sparkles } from "lucide-react";
import type { Result } from "../bridge/result";
import type { Message } from "../services/messaging/message";
import { argumentTooLong } from "../services/argument-limit";
import { sequenceAck } from "../services/sequence/client";
import { Button } from "../ui/Button";
import { Textarea } from "../ui/Textarea";
import { toastError, toastSuccess } from "../ui/toast-store";
import { AckQuestions } from "./AckQuestions";
import { posixCommandLine } from "../utils/shell-quote";
import {
  fillRecommendedPicks,
  hasAnyPick,
  hasRecommendedOption,
  questionsOfArtifacts,
  spendGuardFirstOptionPicked,
  unansweredQuestions,
  type AckQuestion,
  type Picks,
} from "./questions";
import { isPlainObject } from "./schema-rules";
import { Radio } from "../ui/Radio";
import { useAction } from "../utils/actions";

export interface ParkedQuestionsDeps {
  submit: (runId: string, data: unknown) => Promise<Result<void>>;
}

export interface ParkedQuestionsProps {
  runId: string;
  stepName: string;
  message: Message | null;
  /** After the answers went: a promise (the read it asks for) keeps the panel busy until it settles. */
  onAcked?: () => unknown;
  /** The step run the park message belongs to; named in the "ack" so a late answer never releases a newer attempt. */
  stepRunId?: string | null;
  deps?: ParkedQuestionsDeps;
}

export type SessionChoice = "same" | "fresh";

/** The data of the acknowledgement for these picks. */
export function parkedAckData(questions: readonly AckQuestion[], picks: Picks, notes: string, session: SessionChoice): Record<string, unknown> {
  const data: Record<string, unknown> = { picks: questions.map((_, i) => [...(picks[i] ?? [])]) };
  const trimmed = notes.trim();
  if (trimmed !== "") data.notes = trimmed;
  if (session === "fresh" && spendGuardFirstOptionPicked(questions, picks)) data.spendGuardSession = "fresh";
  return data;
}

export function messageStepRunId(message: Message | null): string | null {
  const ref = message?.sourceRef;
  return isPlainObject(ref) && typeof ref.stepRunId === "string" ? ref.stepRunId : null;
}

export function ParkedQuestions({ runId, stepName, message, onAcked, stepRunId = null, deps }: ParkedQuestionsProps) {
  const payload = isPlainObject(message?.payload) ? message.payload : {};
  const questions = questionsOfArtifacts(payload.artifacts);
  const [picks, setPicks] = useState<number[][]>([]);
  const [notes, setNotes] = useState("");
  const [session, setSession] = useState<SessionChoice>("same");
  const id = useId();

  const named = stepRunId ?? messageStepRunId(message);
  const submit =
    deps?.submit ??
    ((run: string, data: unknown) => sequenceAck(run, data, named !== null ? { stepRunId: named } : {}));

  const unanswered = unansweredQuestions(questions, picks);
  const recommended = fillRecommendedPicks(questions, picks);

  // Accepted answers lock the panel until the host shows the step's next state.
  const answer = useAction((data: Record<string, unknown>) => submit(runId, data), {
    onSuccess: () => {
      toastSuccess("Answers sent: the step resumes as a new attempt");
      return onAcked?.();
    },
    onFailure: toastError,
  });
  const sending = answer.busy;
  const locked = sending || answer.state.kind === "settled";

  const send = (chosen: Picks) => {
    if (locked) return;
    const data = parkedAckData(questions, chosen, notes, session);
    const tooLong = argumentTooLong("The answers", JSON.stringify(data));
    if (tooLong !== null) return toastError(tooLong);
    void answer.run(data);
  };

  if (questions.length === 0) {
    return (
      <section data-testid="parked-questions" className="flex flex-col gap-2 rounded border border-yellow/60 p-3 text-xs">
        <h3 className="font-semibold text-yellow">
          Step ‘{stepName}’ is waiting on an answer <span className="font-normal text-text-muted">paused until you reply</span>
        </h3>
        <p className="text-text-muted">
          The park-time notification carried no questions, so there is nothing to answer here. Release the step from the CLI
          with a pick for every question:
        </p>
        <code className="block rounded bg-surface-2 p-2 font-mono">{`${posixCommandLine(["orlim", "sequence", "ack", runId, "--data"])} '{"picks": …}'`}</code>
      </section>
    );
  }

  return (
    <section data-testid="parked-questions" className="flex flex-col gap-3 rounded border border-yellow/60 p-3 text-xs" aria-labelledby={`${id}-h`}>
      <h3 id={`${id}-h`} className="font-semibold text-yellow">
        Step ‘{stepName}’ is waiting on an answer <span className="font-normal text-text-muted">paused until you reply</span>
      </h3>
      <AckQuestions questions={questions} picks={picks} onChange={setPicks} disabled={locked} />
      {spendGuardFirstOptionPicked(questions, picks) && (
        <fieldset className="flex flex-col gap-1">
          <legend className="text-xs font-semibold">Session</legend>
          {(
            [
              ["same", "Continue in the same session"],
              ["fresh", "Continue in a fresh session from its last checkpoint"],
            ] as const
          ).map(([value, label]) => (
            <label key={value} className="flex items-center gap-2">
              <Radio name={`${id}-session`} value={value} checked={session === value} onChange={() => setSession(value)} />
              {label}
            </label>
          ))}
          <p className="text-2xs text-text-muted">A fresh session starts from the checkpoint the paused session recorded.</p>
        </fieldset>
      )}
      <Textarea
        rows={3}
        aria-label="Notes"
        placeholder="Anything else the resumed session should know (optional)"
        value={notes}
        onChange={(e) => setNotes(e.target.value)}
      />
      {unanswered.length > 0 && (
        <p className="text-text-muted">
          Still unanswered: {unanswered.map((i) => questions[i]?.header ?? questions[i]?.question).join("; ")}
        </p>
      )}
      <div className="flex justify-end gap-2">
        {hasRecommendedOption(questions) && (
          <Button
            size="sm"
            icon={Sparkles}
            disabled={locked || unansweredQuestions(questions, recommended).length > 0}
            onClick={() => send(recommended)}
          >
            {hasAnyPick(questions, picks) ? "Accept recommendations for the rest" : "Accept recommendations"}
          </Button>
        )}
        <Button
          size="sm"
          tone="green"
          icon={Send}
          busy={sending}
          disabled={locked || unanswered.length > 0}
          onClick={() => send(picks)}
        >
          Send answers
        </Button>
      </div>
      <p className="text-2xs text-text-muted">
        Every question needs your answer before the step is released. The worker’s recommended option is never taken on
        silence, only when you accept it.
      </p>
    </section>
  );
}
