// The authoring conversation over one draft: requests go out as dispatch
// jobs (turns), each turn's file comes back into the editor once validated.
import { useCallback, useEffect, useRef, useState } from "react";
import { failWith, ok, type Result } from "../../../bridge/result";
import { useAction } from "../../../utils/actions";
import { useRead } from "../../../utils/reads";
import { dispatchCancel, dispatchEnqueue, dispatchErrorText, dispatchJobStatus } from "../../../daemons/dispatch";
import type { DispatchJob } from "../../../daemons/dispatch-types";
import { deferralOf } from "../../../services/dispatch/deferral";
import { useJobEvents } from "../../../services/jobs/job-events";
import { useLiveRefresh } from "../../../services/jobs/live-refresh";
import { validateSequence } from "../../../services/sequence/design";
import { Button } from "../../../ui/Button";
import { EmptyState } from "../../../ui/EmptyState";
import { Textarea } from "../../../ui/Textarea";
import { toastError } from "../../../ui/toast-store";
import { draftLabel, stripStagedPaths, yamlNameOf, type EditorDraft } from "../model";
import type { DraftHandle, DraftStore, DraftTurn } from "./draft-store";
import { AUTHORING_PRIORITY, authoringJobPayload, buildAuthoringPrompt, type Verdict } from "./prompt";
import { lastAssistantText, turnTranscript, type TurnTranscriptEntry } from "./transcript";
import { AUTHORING_TERMINAL_STATUSES, finishTurn, isJobGone, overwritesEdits, pendingTurnOf, withTurn } from "./turns";

export interface TurnResult {
  text: string;
  valid: boolean;
  errors: string | null;
}

export interface AuthoringChat {
  openSession: () => Promise<Result<DraftHandle>>;
  store: DraftStore;
  verdict: Verdict;
  /** A finished turn (or revert), about the text the editor holds once it is called. */
  onTurnComplete: (result: TurnResult) => void;
}

export interface ChatTabProps {
  draft: EditorDraft;
  onChange: (text: string) => void;
  readOnly: boolean;
  chat: AuthoringChat;
  /** Counts the openings of the tab; a draft that failed to open is tried again at the next one. */
  openings?: number;
}

/** Validates a draft text against its own folder; the message names the draft. */
export async function validateDraftText(text: string, handle: DraftHandle): Promise<string | null> {
  const answer = await validateSequence(text, handle.cliDir);
  return answer.ok ? null : stripStagedPaths(answer.error.message, draftLabel(yamlNameOf(text)));
}

type Opening = { kind: "opening" } | { kind: "failed"; message: string } | { kind: "open"; handle: DraftHandle };

/** What the operator asks of the chat: a request sent with the text it was written against, a turn's text put back, the editor's text kept. */
type ChatRun = { verb: "send"; instruction: string; before: string } | { verb: "revert"; text: string } | { verb: "keep" };

// A finished turn's text held back because the operator changed the editor meanwhile.
interface HeldText {
  text: string;
  result: TurnResult;
}

const nowText = () => new Date().toISOString();

export function ChatTab({ draft, onChange, readOnly, chat, openings = 1 }: ChatTabProps) {
  const [opening, setOpening] = useState<Opening>({ kind: "opening" });
  const [turns, setTurns] = useState<DraftTurn[]>([]);
  // A turn completing: recorded, validated and handed to the editor.
  const [completing, setCompleting] = useState(false);
  const [request, setRequest] = useState("");
  const [held, setHeld] = useState<HeldText | null>(null);
  // The text the chat last left in the editor (or found there when it opened).
  const lastSynced = useRef(draft.text);
  const editorText = useRef(draft.text);
  editorText.current = draft.text;
  const latest = useRef({ chat, onChange });
  latest.current = { chat, onChange };

  const openingNow = useRef(opening);
  openingNow.current = opening;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const openingOut = useRef(false);
  useEffect(() => {
    if (openingOut.current || openingNow.current.kind === "open") return;
    openingOut.current = true;
    setOpening({ kind: "opening" });
    void (async () => {
      try {
        const session = await latest.current.chat.openSession();
        if (!mounted.current) return;
        if (!session.ok) {
          setOpening({ kind: "failed", message: session.error.message });
          return;
        }
        const read = await latest.current.chat.store.readDraft(session.value.id);
        if (!mounted.current) return;
        // An unread session would show as an empty conversation over the kept turns.
        if (!read.ok) {
          setOpening({ kind: "failed", message: read.error.message });
          return;
        }
        setTurns(read.value.session.turns);
        setOpening({ kind: "open", handle: session.value });
      } finally {
        openingOut.current = false;
      }
    })();
  }, [openings]);

  const pending = pendingTurnOf(turns);

  // Puts a text into the editor, unless that would drop edits made meanwhile.
  const apply = useCallback((text: string, result: TurnResult) => {
    if (overwritesEdits(editorText.current, lastSynced.current, text)) {
      setHeld({ text, result });
      return;
    }
    lastSynced.current = text;
    latest.current.onChange(text);
    latest.current.chat.onTurnComplete(result);
  }, []);

  const complete = useCallback(
    async (handle: DraftHandle, turn: DraftTurn, outcome: { failed: boolean; summary: string }) => {
      setCompleting(true);
      try {
        const store = latest.current.chat.store;
        const read = await store.readDraft(handle.id);
        const text = read.ok ? read.value.text : turn.before;
        const validateError = await validateDraftText(text, handle);
        const finished = finishTurn(turn, { ...outcome, validateError, endedAt: nowText() });
        const recorded = await store.recordTurn(handle.id, finished);
        setTurns((current) => (recorded.ok ? recorded.value.turns : withTurn(current, finished)));
        apply(text, { text, valid: validateError === null, errors: validateError });
      } finally {
        setCompleting(false);
      }
    },
    [apply],
  );

  // What the operator asks of the chat, one at a time: a request sent, a turn reverted, the
  // editor's text kept over a held agent text. A turn completing holds them off too.
  const operate = async (handle: DraftHandle, run: ChatRun): Promise<Result<null>> => {
    if (run.verb === "send") {
      const { instruction, before } = run;
      const written = await chat.store.writeDraftText(handle.id, before);
      if (!written.ok) return written;
      const prompt = buildAuthoringPrompt({ draftPath: handle.cliPath, draftText: before, instruction, lastValidate: chat.verdict, turns });
      const job = await dispatchEnqueue(authoringJobPayload({ draftDir: handle.cliDir, prompt }), {
        priority: AUTHORING_PRIORITY,
        force: true,
      });
      if (!job.ok) return failWith(dispatchErrorText(job.error));
      lastSynced.current = before;
      const turn: DraftTurn = {
        instruction,
        jobId: job.value,
        startedAt: nowText(),
        endedAt: null,
        outcome: "pending",
        summary: "",
        validateError: null,
        before,
      };
      setTurns((current) => withTurn(current, turn));
      setRequest("");
      const recorded = await chat.store.recordTurn(handle.id, turn);
      if (!recorded.ok) console.warn("[board] could not record the turn", recorded.error);
      return ok(null);
    }
    if (run.verb === "revert") {
      const written = await chat.store.writeDraftText(handle.id, run.text);
      if (!written.ok) return written;
      const validateError = await validateDraftText(run.text, handle);
      // The operator asked for this text: it replaces the editor's at once, as
      // it already replaced the file's, and settles any agent text held back.
      setHeld(null);
      lastSynced.current = run.text;
      latest.current.onChange(run.text);
      latest.current.chat.onTurnComplete({ text: run.text, valid: validateError === null, errors: validateError });
      return ok(null);
    }
    // The turn is complete all the same, but its verdict was about the agent's
    // text: the host is told what the compiler says of the text it keeps.
    setHeld(null);
    const text = editorText.current;
    const validateError = await validateDraftText(text, handle);
    latest.current.chat.onTurnComplete({ text, valid: validateError === null, errors: validateError });
    return ok(null);
  };

  const asked = useAction((run: ChatRun) => (opening.kind === "open" ? operate(opening.handle, run) : Promise.resolve(failWith("the draft is not open yet"))));
  const busy = completing || asked.busy;
  const sendError = asked.state.kind === "failed" ? asked.state.message : null;

  if (opening.kind === "opening") return <p className="p-3 text-text-muted">Preparing the draft…</p>;
  if (opening.kind === "failed") return <EmptyState title="No draft to edit" description={opening.message} />;
  const { handle } = opening;

  const send = () => {
    const instruction = request.trim();
    if (instruction === "" || busy || pending !== null || readOnly) return;
    void asked.run({ verb: "send", instruction, before: draft.text });
  };

  const finished = turns.filter((t) => t.outcome !== "pending");

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" aria-label="Authoring chat">
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-1">
        {finished.length === 0 && pending === null && (
          <EmptyState
            title="Nothing asked yet."
            description="Your requests and the agent's replies appear here. The composer below is where a request starts; board compiles each result before offering it."
          />
        )}
        {finished.map((turn) => (
          <FinishedTurn
            key={turn.jobId}
            turn={turn}
            verdict={chat.verdict}
            disabled={busy || pending !== null}
            onRevert={() => void asked.run({ verb: "revert", text: turn.before })}
          />
        ))}
        {pending !== null && (
          <div className="flex flex-col gap-2">
            <Bubble text={pending.instruction} request />
            <LiveTurn key={pending.jobId} jobId={pending.jobId} onFinished={(outcome) => void complete(handle, pending, outcome)} />
          </div>
        )}
      </div>
      {held !== null && (
        <div role="alert" className="flex flex-col gap-2 rounded border border-yellow p-2 text-yellow">
          <p>The editor changed while the agent worked. Replace its text with the agent&apos;s draft?</p>
          <div className="flex gap-2">
            <Button
              size="sm"
              onClick={() => {
                lastSynced.current = held.text;
                onChange(held.text);
                chat.onTurnComplete(held.result);
                setHeld(null);
              }}
            >
              Replace editor text
            </Button>
            <Button size="sm" variant="ghost" busy={asked.runningWith({ verb: "keep" })} disabled={busy} onClick={() => void asked.run({ verb: "keep" })}>
              Keep my text
            </Button>
          </div>
        </div>
      )}
      {sendError !== null && <p className="rounded bg-red-light px-2 py-1 text-red">{sendError}</p>}
      <form
        className="flex flex-col gap-1"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <label htmlFor="authoring-request" className="text-text-muted">
          Your request
        </label>
        <Textarea
          id="authoring-request"
          rows={3}
          value={request}
          disabled={readOnly || pending !== null}
          placeholder={pending !== null ? "A turn is running…" : "Add a step that posts the run summary to Slack when it finishes…"}
          onChange={(event) => setRequest(event.target.value)}
        />
        <div>
          <Button type="submit" variant="accent" size="sm" busy={asked.state.kind === "running" && asked.state.input.verb === "send"} disabled={busy || readOnly || pending !== null || request.trim() === ""}>
            Send
          </Button>
        </div>
      </form>
    </div>
  );
}

function Bubble({ text, request = false }: { text: string; request?: boolean }) {
  return (
    <p className={request ? "self-end rounded bg-accent-tint px-2 py-1 whitespace-pre-wrap" : "rounded bg-surface2 px-2 py-1 whitespace-pre-wrap"}>
      {text}
    </p>
  );
}

function FinishedTurn({ turn, verdict, disabled, onRevert }: { turn: DraftTurn; verdict: Verdict; disabled: boolean; onRevert: () => void }) {
  return (
    <div className="flex flex-col gap-2" data-turn={turn.jobId}>
      <Bubble text={turn.instruction} request />
      {turn.summary.trim() !== "" && <Bubble text={turn.summary} />}
      {turn.validateError !== null && turn.validateError !== verdict && (
        <pre className="rounded bg-red-light px-2 py-1 whitespace-pre-wrap text-red">{turn.validateError}</pre>
      )}
      {turn.outcome === "error" && <p className="text-red">The turn did not finish; the draft is unchanged.</p>}
      <div>
        <Button size="xs" variant="ghost" disabled={disabled} onClick={onRevert}>
          Revert this turn
        </Button>
      </div>
    </div>
  );
}

function TranscriptEntry({ entry }: { entry: TurnTranscriptEntry }) {
  if (entry.kind === "assistant") return <Bubble text={entry.text} />;
  if (entry.kind === "failure") return <p className="rounded bg-red-light px-2 py-1 text-red">{entry.text}</p>;
  if (entry.kind === "note") return <p className="text-yellow">{entry.text}</p>;
  return (
    <p className="text-text-muted">
      Working: {entry.text} ({entry.count ?? 0})
    </p>
  );
}

/** Follows one pending turn's job until it ends. */
function LiveTurn({ jobId, onFinished }: { jobId: string; onFinished: (outcome: { failed: boolean; summary: string }) => void }) {
  const events = useJobEvents(jobId);
  // A failed read keeps the job last read; a job the daemon has forgotten is named "gone".
  const statusRead = useRead(() => dispatchJobStatus(jobId), {
    key: ["turn", jobId],
    message: dispatchErrorText,
    named: (error: Error) => (isJobGone(error.message, jobId) ? ("gone" as const) : null),
  });
  useLiveRefresh(statusRead);
  const { state } = statusRead;
  const status: { job: DispatchJob | null; error: string | null; gone: boolean } = {
    job: statusRead.last,
    error: state.kind === "ready" ? state.refreshError : state.kind === "loading" ? null : state.message,
    gone: state.kind === "named",
  };
  // Sent once: the turn then ends with its job, read again at once.
  const cancel = useAction(
    async () => {
      const answer = await dispatchCancel(jobId);
      return answer.ok ? answer : failWith(dispatchErrorText(answer.error));
    },
    { onSuccess: () => statusRead.refresh(), onFailure: toastError },
  );
  const done = useRef(false);
  const finishedRef = useRef(onFinished);
  finishedRef.current = onFinished;

  const entries = turnTranscript(events.events);
  const terminal = status.job !== null && AUTHORING_TERMINAL_STATUSES.has(status.job.status);

  useEffect(() => {
    if (done.current) return;
    // A job the daemon has forgotten cannot finish: the turn ends as failed.
    if (status.gone) {
      done.current = true;
      finishedRef.current({ failed: true, summary: lastAssistantText(entries) });
    } else if (terminal && !events.loading && status.job !== null) {
      done.current = true;
      finishedRef.current({ failed: status.job.status !== "success", summary: lastAssistantText(entries) });
    }
  }, [status.gone, status.job, terminal, events.loading, entries]);

  const started = events.events.some((e) => e.type === "started");
  const deferral = status.job !== null ? deferralOf(status.job) : null;

  return (
    <div className="flex flex-col gap-2" aria-live="polite">
      {!started && status.error === null && (
        <p className="text-text-muted">{deferral !== null ? `Queued: ${deferral}.` : "Queued: waiting for dispatch to pick this up."}</p>
      )}
      {status.error !== null && <p className="text-red">Could not read the status of this turn: {status.error}</p>}
      {entries.map((entry) => (
        <TranscriptEntry key={`${entry.kind}-${entry.seq}`} entry={entry} />
      ))}
      <div>
        <Button size="xs" variant="ghost" tone="red" busy={cancel.busy} disabled={cancel.busy || cancel.state.kind === "settled"} onClick={() => void cancel.run()}>
          Cancel this turn
        </Button>
      </div>
    </div>
  );
}
