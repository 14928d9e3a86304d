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

export interface JobEventsState {
  events: WorkerEvent[];
  connected: boolean;
  loading: boolean;
  historyError: string | null;
  lastTodo: WorkerEvent | null;
}

const fresh: JobEventsState = { events: [], connected: false, loading: true, historyError: null, lastTodo: null };

export function useJobEvents(jobId: string, loadHistory: HistoryLoader = defaultLoader): JobEventsState {
  const [state, setState] = useState<JobEventsState>(fresh);

  useEffect(() => {
    let live = true;
    // Bumped by each start; a history answer of an earlier start is dropped.
    let start = 0;
    const update = (change: (s: JobEventsState) => JobEventsState) => {
      if (live) setState(change);
    };

    // For a new job and for a stream opened anew after a token change.
    const startAfresh = () => {
      const mine = ++start;
      update(() => fresh);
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
                events: mergeEvents(history, s.events),
                lastTodo: s.lastTodo ?? history.findLast((e) => e.type === "todo") ?? null,
              },
        );
      })();
    };

    const stream = openLiveStream({
      daemon: "dispatch",
      query: { jobId },
      onConnectedChange: (connected) => update((s) => ({ ...s, connected })),
      onReopen: startAfresh,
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

    startAfresh();

    return () => {
      live = false;
      stream.close();
    };
  }, [jobId, loadHistory]);

  return state;
}
