// Keeps a list view current: a 7 s timer, plus one read per burst of job
// transitions on the dispatch stream.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { daemonSilent, subscribeDaemonAnswers } from "../../daemons/answering";
import { openLiveStream } from "../../daemons/live-stream";
import type { Read } from "../../utils/reads";

export const liveRefreshIntervalMs = 7000;
export const transitionCoalesceMs = 600;

/** The part of a read the live refresh drives. */
export type LiveRead = Pick<Read<unknown, unknown>, "refresh" | "soon">;

export function useLiveRefresh(read: LiveRead): { connected: boolean } {
  const latest = useRef(read);
  useLayoutEffect(() => {
    latest.current = read;
  });
  const [connected, setConnected] = useState(false);

  useEffect(() => {
    const timer = setInterval(() => void latest.current.refresh(), liveRefreshIntervalMs);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const stream = openLiveStream({
      daemon: "dispatch",
      onConnectedChange: setConnected,
      events: { transition: () => latest.current.soon(transitionCoalesceMs) },
    });
    return () => stream.close();
  }, []);

  // A daemon that took a request and never answered is not live, whatever its stream says.
  const silent = useSyncExternalStore(subscribeDaemonAnswers, () => daemonSilent("dispatch"));
  return { connected: connected && !silent };
}
