// The "worker is asking" strip of a live job: the first open question set,
// its answer window, and one answer per press.
import { useEffect, useRef, useState } from "react";
import { Send } from "lucide-react";
import type { Result } from "../bridge/result";
import { answerRelayQuestion, fetchOpenQuestions, type RelayQuestion } from "../services/relay/client";
import { Button } from "../ui/Button";
import { toastError, toastSuccess } from "../ui/toast-store";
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
  const [open, setOpen] = useState<RelayQuestion[]>([]);
  const [picks, setPicks] = useState<number[][]>([]);
  const [sending, setSending] = useState(false);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const pollRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (!live) {
      setOpen([]);
      return;
    }
    let active = true;
    const poll = async () => {
      const result = await depsRef.current.fetchOpen(jobId);
      if (active) setOpen(result.ok ? result.value : []);
    };
    pollRef.current = () => void poll();
    void poll();
    const timer = setInterval(() => void poll(), pollMs);
    return () => {
      active = false;
      clearInterval(timer);
      pollRef.current = () => undefined;
    };
  }, [jobId, live]);

  const shown = live ? open[0] : undefined;
  const shownId = shown?.id;
  useEffect(() => setPicks([]), [shownId]);
  const now = useNow(tickMs, live && shown !== undefined);

  if (!shown) return null;
  const questions = readQuestions(shown.questions);
  const left = secondsLeft(shown.expiresAt, now);
  const closed = left === 0;

  const send = async () => {
    setSending(true);
    const result = await depsRef.current.submit(shown.id, questions.map((_, i) => [...(picks[i] ?? [])]));
    setSending(false);
    if (!result.ok) {
      toastError(result.error.message);
      return;
    }
    toastSuccess("Answer sent to the worker");
    pollRef.current();
  };

  return (
    <section aria-label="worker is asking" className="flex flex-col gap-2 rounded border border-yellow/60 p-3 text-xs">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-text">worker is asking</h3>
        <span className={closed ? "text-text-muted" : "text-yellow"}>{closed ? "window closed" : `${left}s left`}</span>
      </div>
      <AckQuestions questions={questions} picks={picks} onChange={setPicks} disabled={sending} />
      <div className="flex justify-end">
        <Button
          size="sm"
          tone="green"
          icon={Send}
          busy={sending}
          disabled={sending || closed || !canSendAnswer(shown.contract, questions, picks)}
          onClick={() => void send()}
        >
          Send answer
        </Button>
      </div>
      {closed && closedWindowText(shown.contract) !== null && <p className="text-text-muted">{closedWindowText(shown.contract)}</p>}
    </section>
  );
}
