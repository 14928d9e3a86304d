// Written instructions to the run's worker, and the delivery state of those sent.
import { useCallback, useEffect, useRef, useState } from "react";
import { readJobInbox, sendWorkerMessage, type RelayMessage } from "../../services/relay/client";
import { Button } from "../../ui/Button";
import { Textarea } from "../../ui/Textarea";
import { toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { inboxStateText, workerMessageHint, type WorkerMessageTarget } from "./worker-model";

export const inboxPollMs = 5000;

type Inbox = { messages: RelayMessage[]; error: string | null };
const empty: Inbox = { messages: [], error: null };

/** The job's inbox: read at once, then on a timer and on visibility, one read at a time, newest answer only. */
function useJobInbox(jobId: string | null): { inbox: Inbox; reload: () => void } {
  // Held with the job it was read for: another job starts empty, the same job shown again keeps it.
  const [held, setHeld] = useState<Inbox & { jobId: string | null }>({ jobId: null, messages: [], error: null });
  const reloadRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (jobId === null) return;
    let live = true;
    let inFlight = false;
    let ticket = 0;
    const read = async () => {
      const mine = ++ticket;
      inFlight = true;
      const answer = await readJobInbox(jobId);
      if (mine === ticket) inFlight = false;
      if (!live || mine !== ticket) return;
      setHeld((previous) => ({
        jobId,
        messages: answer.ok ? answer.value : previous.jobId === jobId ? previous.messages : [],
        error: answer.ok ? null : answer.error.message,
      }));
    };
    const tick = () => {
      if (document.visibilityState === "hidden" || inFlight) return;
      void read();
    };
    reloadRef.current = () => void read();
    void read();
    const timer = setInterval(tick, inboxPollMs);
    document.addEventListener("visibilitychange", tick);
    return () => {
      live = false;
      clearInterval(timer);
      document.removeEventListener("visibilitychange", tick);
      reloadRef.current = () => undefined;
    };
  }, [jobId]);

  const reload = useCallback(() => reloadRef.current(), []);
  const inbox = held.jobId === jobId ? held : empty;
  return { inbox, reload };
}

export function WorkerMessageBox({ target }: { target: WorkerMessageTarget }) {
  const jobId = target.kind === "none" ? null : target.jobId;
  const { inbox, reload } = useJobInbox(jobId);
  const { formatTimestamp } = useClockFormat();
  const [text, setText] = useState("");
  const send = useAction(({ job, body }: { job: string; body: string }) => sendWorkerMessage(job, body), {
    onSuccess: () => {
      setText("");
      toastSuccess("Message sent to the worker");
      reload();
    },
  });
  const sending = send.busy;
  const error = send.state.kind === "failed" ? send.state.message : null;

  return (
    <section aria-label="Message the worker" className="flex flex-col gap-2">
      <p className="text-xs text-text-muted">{workerMessageHint(target)}</p>
      <label className="flex flex-col gap-1">
        <span className="text-text-dim">Message the worker</span>
        <Textarea rows={2} value={text} disabled={sending} onChange={(e) => setText(e.target.value)} />
      </label>
      <div>
        <Button size="sm" busy={sending} disabled={jobId === null || sending || text.trim() === ""} onClick={() => jobId !== null && void send.run({ job: jobId, body: text.trim() })}>
          Send to worker
        </Button>
      </div>
      {error !== null && (
        <p role="alert" className="text-red">
          {error}
        </p>
      )}
      {inbox.error !== null && <p className="text-xs text-yellow">delivery state unavailable: {inbox.error}</p>}
      {inbox.messages.length > 0 && (
        <ul aria-label="Messages sent to the worker" className="flex flex-col gap-0.5 font-mono text-xs">
          {inbox.messages.map((m) => {
            const state = inboxStateText(m);
            return (
              <li key={m.id} className="flex min-w-0 gap-2">
                <span className={state === "pending" ? "text-yellow" : "text-text-dim"}>{state}</span>
                <span className="shrink-0 text-text-dim">{formatTimestamp(m.createdAt)}</span>
                <span className="truncate" title={m.body}>
                  {m.body.split(/\r?\n/)[0]}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
