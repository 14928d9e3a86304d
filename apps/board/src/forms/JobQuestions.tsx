// The "worker is asking" strip of a live job: the first open question set,
// its answer window, and one answer per press.
import { Send } from "lucide-react";
import type { Result } from "../bridge/result";
import { answerRelayQuestion, fetchOpenQuestions, type RelayQuestion } from "../services/relay/client";
import { Button } from "../ui/Button";
import { useOwnedState } from "../ui/owned-state";
import { RefreshNote } from "../ui/ReadNotes";
import { toastError, toastSuccess } from "../ui/toast-store";
import { useActions } from "../utils/actions";
import { useRead } from "../utils/reads";
import { useNow } from "../utils/use-now";
import { AckQuestions } from "./AckQuestions";
import { hasAnyPick, readQuestions, unansweredQuestions, type AckQuestion, type Picks } from "./questions";

export interface JobQuestionsDeps {
  fetchOpen: (jobId: string) => Promise<Result<RelayQuestion[]>>;
  submit: (id: string, picks: number[][]) => Promise<Result<void>>;
}

export interface JobQuestionsProps {
  jobId: string;
  live: boolean;
  deps?: JobQuestionsDeps;
}

export const pollMs = 3000;
const tickMs = 1000;

/** Whole seconds left in the answer window, never below 0; an unreadable time is a closed window. */
export function secondsLeft(expiresAt: string, now: number): number {
  const end = Date.parse(expiresAt);
  if (Number.isNaN(end)) return 0;
  return Math.max(0, Math.floor((end - now) / 1000));
}

// A contract the board does not know is treated as the stricter "sequence":
// nothing is sent until every question has an answer, and no outcome is promised.
export function canSendAnswer(contract: unknown, questions: readonly AckQuestion[], picks: Picks): boolean {
  if (contract === "bare") return hasAnyPick(questions, picks);
  return questions.length > 0 && unansweredQuestions(questions, picks).length === 0;
}

export function closedWindowText(contract: unknown): string | null {
  if (contract === "bare") return "The window closed. The worker took its own recommended option.";
  if (contract === "sequence") return "The window closed. The step parks until you answer it from the run.";
  return null;
}

const defaultDeps: JobQuestionsDeps = { fetchOpen: fetchOpenQuestions, submit: answerRelayQuestion };

export function JobQuestions({ jobId, live, deps = defaultDeps }: JobQuestionsProps) {
  // One poll at a time: the next starts pollMs after the last one answered.
  const read = useRead(() => deps.fetchOpen(jobId), { key: ["relay questions", jobId], enabled: live, pollMs });
  // One answer per question set: busy until the read it asks for lands (the set answered is gone then).
  const answers = useActions((picks: number[][], setId) => deps.submit(setId, picks), {
    onSuccess: () => {
      toastSuccess("Answer sent to the worker");
      return read.refresh();
    },
    onFailure: toastError,
  });

  // A failed refresh keeps the last sets (and the picks under them) with a note.
  const shown = live ? read.value?.[0] : undefined;
  const [picks, setPicks] = useOwnedState<number[][]>(shown === undefined ? null : `${jobId}\0${shown.id}`, []);
  const now = useNow(tickMs, live && shown !== undefined);

  if (!shown) return null;
  const questions = readQuestions(shown.questions);
  const left = secondsLeft(shown.expiresAt, now);
  const closed = left === 0;

  const answer = answers.of(shown.id);
  const sending = answer.busy;
  const send = () => void answer.run(questions.map((_, i) => [...(picks[i] ?? [])]));

  return (
    <section aria-label="worker is asking" className="flex flex-col gap-2 rounded border border-yellow/60 p-3 text-xs">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-text">worker is asking</h3>
        <span className={closed ? "text-text-muted" : "text-yellow"}>{closed ? "window closed" : `${left}s left`}</span>
      </div>
      <RefreshNote error={read.state.kind === "ready" ? read.state.refreshError : null} slow={read.slow} testId="questions-refresh-note">
        {read.state.kind === "ready" && read.state.refreshError !== null && `Refresh failed, showing the last questions: ${read.state.refreshError}`}
      </RefreshNote>
      <AckQuestions questions={questions} picks={picks} onChange={setPicks} disabled={sending} />
      <div className="flex justify-end">
        <Button
          size="sm"
          tone="green"
          icon={Send}
          busy={sending}
          disabled={sending || closed || !canSendAnswer(shown.contract, questions, picks)}
          onClick={send}
        >
          Send answer
        </Button>
      </div>
      {closed && closedWindowText(shown.contract) !== null && <p className="text-text-muted">{closedWindowText(shown.contract)}</p>}
    </section>
  );
}
