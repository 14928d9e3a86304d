// The app-wide list of the operator's unread messages, kept current by the
// messaging stream, with an OS notification for each new one.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ok, type Result } from "../../bridge/result";
import { createReadStore, readErrorOf, useReadStore } from "../../utils/reads";
import { messagingAck, messagingList, messagingMarkDelivered } from "./client";
import { isUnreadUserMessage, type Message } from "./message";
import { createDeliveryQueue } from "./delivery-queue";
import { notifyOperator } from "./notify";
import { subscribeMessaging } from "./stream";

/** Shared with the messaging view, which coalesces its reloads by the same delay. */
export const messagingRefreshDelayMs = 250;

export interface MessagingState {
  unread: Message[];
  /** The failure of the last list read (the kept `unread` is older), else null. */
  readError: string | null;
  connected: boolean;
  /** Why the stream is not live, in words, or null. */
  liveProblem: string | null;
  refresh: () => Promise<void>;
  /** Acknowledges one message, then reads the unread list again; a failure is the answer. */
  acknowledge: (id: string) => Promise<Result<unknown>>;
  subscribeActivity: (listener: () => void) => () => void;
}

export interface MessagingDeps {
  list: (filter: { targetKind: string; limit: number }) => Promise<Result<Message[]>>;
  markDelivered: (id: string) => Promise<Result<unknown>>;
  notify: (message: Message) => Promise<void>;
}

const defaultDeps: MessagingDeps = { list: messagingList, markDelivered: messagingMarkDelivered, notify: notifyOperator };

const noMessages: Message[] = [];

const MessagingContext = createContext<MessagingState | null>(null);

export function MessagingProvider({ children, deps = defaultDeps }: { children?: ReactNode; deps?: MessagingDeps }) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const handled = useRef(new Set<string>());
  const listeners = useRef<(() => void)[]>([]);

  // One list at a time, a recount asked during one run once after it; a failed list keeps the last one and is named in `readError`.
  const [store] = useState(() =>
    createReadStore(async () => {
      const answer = await depsRef.current.list({ targetKind: "user", limit: 100 });
      return answer.ok ? ok(answer.value.filter(isUnreadUserMessage)) : answer;
    }),
  );
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  const list = useReadStore(store);
  const unread = list.last ?? noMessages;
  const readError = readErrorOf(list.state);
  const { refresh } = store;
  const coalesced = useCallback(() => store.soon(messagingRefreshDelayMs), [store]);

  const activity = useCallback(() => {
    coalesced();
    for (const listener of [...listeners.current]) listener();
  }, [coalesced]);

  // Notification and marking start together and do not wait for each other;
  // a message's pair counts as one place in the queue.
  const deliveries = useMemo(
    () =>
      createDeliveryQueue<Message>((message) => {
        const { notify, markDelivered } = depsRef.current;
        const notified = notify(message).catch((error: unknown) => console.error("[board] OS notification failed", error));
        const marked = markDelivered(message.id).then(
          (answer) => {
            if (!answer.ok) console.error("[board] mark-delivered failed", answer.error);
          },
          (error: unknown) => console.error("[board] mark-delivered threw", error),
        );
        return Promise.allSettled([notified, marked]);
      }),
    [],
  );
  useEffect(() => () => deliveries.clear(), [deliveries]);

  const onNew = useCallback(
    (message: Message) => {
      if (message.target?.kind !== "user" || message.status !== "pending" || handled.current.has(message.id)) return;
      handled.current.add(message.id);
      deliveries.add(message);
      coalesced();
    },
    [coalesced, deliveries],
  );

  const { connected, problem: liveProblem } = subscribeMessaging({ onNew, onActivity: activity, onConnect: activity });

  const acknowledge = useCallback(
    async (id: string) => {
      const answer = await messagingAck(id);
      if (answer.ok) await refresh();
      return answer;
    },
    [refresh],
  );

  const subscribeActivity = useCallback((listener: () => void) => {
    listeners.current.push(listener);
    return () => {
      listeners.current = listeners.current.filter((l) => l !== listener);
    };
  }, []);

  const value = useMemo(
    () => ({ unread, readError, connected, liveProblem, refresh, acknowledge, subscribeActivity }),
    [unread, readError, connected, liveProblem, refresh, acknowledge, subscribeActivity],
  );
  return <MessagingContext.Provider value={value}>{children}</MessagingContext.Provider>;
}

export function useMessaging(): MessagingState {
  const value = useContext(MessagingContext);
  if (!value) throw new Error("useMessaging must be called inside <MessagingProvider>");
  return value;
}
