// The messaging daemon's event stream, followed while the calling component is mounted.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { isObject } from "../../bridge/guards";
import { parseJson } from "../../bridge/json";
import { openLiveStream } from "../../daemons/live-stream";
import type { Message } from "./message";

export interface MessagingSubscription {
  onNew?: (message: Message) => void;
  onActivity?: () => void;
  onConnect?: () => void;
}

/**
 * A hook despite its name: opens `/events` of the messaging daemon with the
 * daemon token, and reopens it only when the token changes. The callbacks are
 * read at each event, so later renders may replace them.
 */
/* eslint-disable react-hooks/rules-of-hooks -- the name is fixed; callers use it as the hook it is */
export function subscribeMessaging(callbacks: MessagingSubscription): { connected: boolean; problem: string | null } {
  const [connected, setConnected] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const latest = useRef(callbacks);
  useLayoutEffect(() => {
    latest.current = callbacks;
  });

  useEffect(() => {
    const stream = openLiveStream({
      daemon: "messaging",
      onProblem: setProblem,
      onConnectedChange: (open) => {
        setConnected(open);
        if (open) latest.current.onConnect?.();
      },
      events: {
        "message:new": (batch) => {
          let active = false;
          for (const data of batch) {
            const read = parseJson(data);
            if (!read.ok) continue;
            const parsed = read.value;
            active = true;
            const message = isObject(parsed) ? parsed.message : undefined;
            if (isObject(message) && Object.keys(message).length > 0) latest.current.onNew?.(message as Message);
          }
          // One activity for the frame's events: the refresh it pulls is coalesced anyway.
          if (active) latest.current.onActivity?.();
        },
        "message:transition": () => latest.current.onActivity?.(),
      },
    });
    return () => stream.close();
  }, []);

  return { connected, problem: connected ? null : problem };
}
/* eslint-enable react-hooks/rules-of-hooks */
