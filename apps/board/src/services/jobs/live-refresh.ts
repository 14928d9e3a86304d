// Keeps a list view current: a 7 s timer, plus a coalesced refresh on every
// job transition of the dispatch stream.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { daemonSilent, subscribeDaemonAnswers } from "../../daemons/answering";
import { openLiveStream } from "../../daemons/live-stream";
import { useCoalescedRefresh } from "../../utils/coalesced-refresh";

export const liveRefreshIntervalMs = 7000;
export const transitionCoalesceMs = 600;

export function useLiveRefresh(callback: () => unknown): { connected: boolean } {
  const latest = useRef(callback);
  useLayoutEffect(() => {
    latest.current = callback;
  });
  const [connected, setConnected] = useState(false);
  const onTransition = useCoalescedRefresh(() => latest.current(), transitionCoalesceMs);

  useEffect(() => {
    const timer = setInterval(() => void latest.current(), liveRefreshIntervalMs);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const stream = openLiveStream({
      daemon: "dispatch",
      onConnectedChange: setConnected,
      events: { transition: () => onTransition() },
    });
    return () => stream.close();
  }, [onTransition]);

  // A daemon that took a request and never answered is not live, whatever its stream says.
  const silent = useSyncExternalStore(subscribeDaemonAnswers, () => daemonSilent("dispatch"));
  return { connected: connected && !silent };
}
