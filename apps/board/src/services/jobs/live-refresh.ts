// Keeps a list view current: a 7 s timer, plus reads while job transitions
// arrive on the dispatch stream.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { daemonSilence, subscribeDaemonAnswers } from "../../daemons/answering";
import { openLiveStream } from "../../daemons/live-stream";
import type { Read } from "../../utils/reads";

export const liveRefreshIntervalMs = 7000;
// A burst of transitions is read this long after its last, and a steady flow of them at least every twice this long.
export const transitionCoalesceMs = 600;

/** The part of a read the live refresh drives. */
export type LiveRead = Pick<Read<unknown, unknown>, "refresh" | "soon">;

export interface LiveRefresh {
  connected: boolean;
  /** Why it is not live, in words; null while live or before the first connection. */
  problem: string | null;
}

export function useLiveRefresh(read: LiveRead): LiveRefresh {
  const latest = useRef(read);
  useLayoutEffect(() => {
    latest.current = read;
  });
  const [connected, setConnected] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    const timer = setInterval(() => void latest.current.refresh(), liveRefreshIntervalMs);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const stream = openLiveStream({
      daemon: "dispatch",
      onConnectedChange: setConnected,
      onProblem: setProblem,
      // `soon` reads its delay after the last call of a burst, and no later than
      // twice the delay after its first, so a list whose jobs never stop moving is still read.
      events: { transition: () => latest.current.soon(transitionCoalesceMs) },
    });
    return () => stream.close();
  }, []);

  // A daemon that took a repeated read and never answered is not live, whatever its stream says.
  const silence = useSyncExternalStore(subscribeDaemonAnswers, () => daemonSilence("dispatch"));
  if (silence !== null) return { connected: false, problem: silence };
  return { connected, problem: connected ? null : problem };
}
