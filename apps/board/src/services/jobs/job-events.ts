// The live worker events of one dispatch job, merged with its recent history.
import { useEffect, useState } from "react";
import { isWorkerEvent, type WorkerEvent } from "../../daemons/dispatch-types";
import { dispatchClient, dispatchErrorText } from "../../daemons/dispatch";
import { openLiveStream } from "../../daemons/live-stream";
import type { Result } from "../../bridge/result";
import { isObject } from "../../bridge/guards";
import { parseJson } from "../../bridge/json";

export const jobEventLimit = 300;

export type HistoryLoader = (jobId: string, tail: number) => Promise<Result<WorkerEvent[]>>;

const defaultLoader: HistoryLoader = (jobId, tail) => dispatchClient().logs(jobId, tail);

const eventKey = (e: WorkerEvent) => `${e.seq}|${e.type}|${e.t}`;

/** The first copy of each event, in the order given, the newest 300 kept. */
export function mergeEvents(first: readonly WorkerEvent[], second: readonly WorkerEvent[]): WorkerEvent[] {
  const seen = new Set<string>();
  const merged: WorkerEvent[] = [];
  for (const event of [...first, ...second]) {
    const key = eventKey(event);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(event);
  }
  return merged.slice(-jobEventLimit);
}

/** The later of two todo events by sequence number; the held one when they tie. */
function newerTodo(held: WorkerEvent | null, other: WorkerEvent | null): WorkerEvent | null {
  if (held === null || other === null) return held ?? other;
  return other.seq > held.seq ? other : held;
}

export interface JobEventsState {
  events: WorkerEvent[];
  connected: boolean;
  /** Why the stream is not live, in words; null while live or before it has a reason. */
  problem: string | null;
  loading: boolean;
  historyError: string | null;
  lastTodo: WorkerEvent | null;
}

const fresh: JobEventsState = { events: [], connected: false, problem: null, loading: true, historyError: null, lastTodo: null };

// The feed is held with the job it belongs to: another job starts from nothing, while the same
// job's view shown again keeps its feed, reads the history again and merges it in.
export function useJobEvents(jobId: string, loadHistory: HistoryLoader = defaultLoader): JobEventsState {
  const [held, setHeld] = useState<{ jobId: string; state: JobEventsState }>(() => ({ jobId, state: fresh }));

  useEffect(() => {
    let live = true;
    // Bumped by each start; a history answer of an earlier start is dropped.
    let start = 0;
    const update = (change: (s: JobEventsState) => JobEventsState) => {
      if (live) setHeld((h) => ({ jobId, state: change(h.jobId === jobId ? h.state : fresh) }));
    };

    // A stream opened anew after a token change starts the feed over; a start keeps what is held.
    const readHistory = (afresh: boolean) => {
      const mine = ++start;
      if (afresh) update(() => fresh);
      void (async () => {
        let error: string | null = null;
        let history: WorkerEvent[] = [];
        try {
          const answer = await loadHistory(jobId, jobEventLimit);
          if (answer.ok) history = answer.value;
          else error = dispatchErrorText(answer.error);
        } catch (thrown) {
          error = thrown instanceof Error ? dispatchErrorText(thrown) : String(thrown);
        }
        if (mine !== start) return;
        update((s) =>
          error !== null
            ? { ...s, loading: false, historyError: error }
            : {
                ...s,
                loading: false,
                historyError: null,
                // Before its first history a feed holds only live events, newer than it; a feed
                // shown again keeps its lines and takes what it missed after them, the newest kept.
                events: s.loading ? mergeEvents(history, s.events) : mergeEvents(s.events, history),
                // A feed shown again may have missed newer todos: the newest of the two is the latest.
                lastTodo: newerTodo(s.lastTodo, history.findLast((e) => e.type === "todo") ?? null),
              },
        );
      })();
    };

    const stream = openLiveStream({
      daemon: "dispatch",
      query: { jobId },
      onConnectedChange: (connected) => update((s) => ({ ...s, connected })),
      onProblem: (problem) => update((s) => ({ ...s, problem })),
      onReopen: () => readHistory(true),
      events: {
        worker: (batch) => {
          // Only the newest entries can stay in the feed.
          const events: WorkerEvent[] = [];
          for (const data of batch.slice(-jobEventLimit)) {
            const read = parseJson(data);
            if (!read.ok) continue;
            const parsed = read.value;
            const event = isObject(parsed) ? parsed.event : undefined;
            if (isWorkerEvent(event)) events.push(event);
          }
          if (events.length === 0) return;
          const todo = events.findLast((e) => e.type === "todo");
          update((s) => ({
            ...s,
            events: mergeEvents(s.events, events),
            lastTodo: todo ?? s.lastTodo,
          }));
        },
      },
    });

    readHistory(false);

    return () => {
      live = false;
      stream.close();
    };
  }, [jobId, loadHistory]);

  return held.jobId === jobId ? held.state : fresh;
}
