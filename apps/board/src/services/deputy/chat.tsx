// Talking to the deputy through a held session of the dispatch daemon.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { dispatchClient } from "../../daemons/dispatch";
import type { DispatchHttpClient } from "../../daemons/dispatch-client";
import { parseChatCommand, sessionErrorText } from "./chat-command";
import { deputyChatClose, deputyChatContext, deputyChatSay, deputyControl, deputyEdit } from "./client";

export type ChatPhase =
  | { kind: "idle" }
  | { kind: "opening" }
  // `problem`: why the session's stream is not open while it reconnects, in words.
  | { kind: "live"; sessionId: string; instanceId: string; chatSessionId: string; waiting: boolean; problem: string | null }
  | { kind: "closed" }
  | { kind: "evicted"; reason: string }
  | { kind: "error"; message: string };

export interface TranscriptEntry {
  id: number;
  role: "operator" | "deputy" | "notice" | "action";
  text: string;
}

export interface DeputyChatValue {
  phase: ChatPhase;
  transcript: TranscriptEntry[];
  revision: number;
  open: () => Promise<void>;
  send: (text: string) => Promise<void>;
  close: () => Promise<void>;
}

export interface DeputyChatDeps {
  chatContext: typeof deputyChatContext;
  client: Pick<DispatchHttpClient, "openSession" | "postMessage" | "closeSession" | "sessionEvents">;
  transition: typeof deputyControl;
  edit: typeof deputyEdit;
  chatSay: typeof deputyChatSay;
  chatClose: typeof deputyChatClose;
}

// The dispatch client is made on first use, after the ports were loaded.
const defaultDeps = (): DeputyChatDeps => ({
  chatContext: deputyChatContext,
  client: dispatchClient(),
  transition: deputyControl,
  edit: deputyEdit,
  chatSay: deputyChatSay,
  chatClose: deputyChatClose,
});

export const evictedReason = "Dispatch ended this chat (idle too long, or its session crashed).";
const reopenedNotice = "Reopened, rebuilt from the ledger.";

const DeputyChatContext = createContext<DeputyChatValue | null>(null);

type Live = Extract<ChatPhase, { kind: "live" }>;

export function DeputyChatProvider({ children, deps }: { children?: ReactNode; deps?: DeputyChatDeps }) {
  const [phase, setPhaseState] = useState<ChatPhase>({ kind: "idle" });
  const [transcript, setTranscript] = useState<TranscriptEntry[]>([]);
  const [revision, setRevision] = useState(0);
  const phaseRef = useRef<ChatPhase>(phase);
  const depsRef = useRef<DeputyChatDeps | null>(deps ?? null);
  depsRef.current = deps ?? depsRef.current;
  const nextId = useRef(1);
  const stream = useRef<AbortController | null>(null);
  const opening = useRef(false);
  const mounted = useRef(true);

  const getDeps = useCallback(() => (depsRef.current ??= defaultDeps()), []);
  // The shown phase always follows the real one: a hidden view keeps its state and shows it again on return.
  const setPhase = useCallback((next: ChatPhase) => {
    phaseRef.current = next;
    setPhaseState(next);
  }, []);
  const add = useCallback((role: TranscriptEntry["role"], text: string) => {
    const entry = { id: nextId.current++, role, text };
    if (mounted.current) setTranscript((t) => [...t, entry]);
  }, []);
  const bump = useCallback(() => {
    if (mounted.current) setRevision((r) => r + 1);
  }, []);
  // Every callback below reads the chat's state through refs, so each keeps one identity for the provider's life.
  const isCurrent = useCallback(
    (sessionId: string): boolean => phaseRef.current.kind === "live" && (phaseRef.current as Live).sessionId === sessionId,
    [],
  );
  const setWaiting = useCallback(
    (sessionId: string, waiting: boolean) => {
      if (isCurrent(sessionId)) setPhase({ ...(phaseRef.current as Live), waiting });
    },
    [isCurrent, setPhase],
  );
  const stopStream = useCallback(() => {
    stream.current?.abort();
    stream.current = null;
  }, []);

  const follow = useCallback((sessionId: string) => {
    const controller = new AbortController();
    stream.current = controller;
    const onProblem = (problem: string | null) => {
      if (!controller.signal.aborted && isCurrent(sessionId)) setPhase({ ...(phaseRef.current as Live), problem });
    };
    void (async () => {
      try {
        for await (const event of getDeps().client.sessionEvents(sessionId, controller.signal, onProblem)) {
          if (controller.signal.aborted || !isCurrent(sessionId)) return;
          if (event.kind === "turn") {
            add(event.turn.isError ? "notice" : "deputy", event.turn.finalText || "(no reply text)");
            bump();
            setWaiting(sessionId, false);
          } else if (event.kind === "closed") {
            setPhase({ kind: "closed" });
            return;
          } else if (event.kind === "error") {
            setPhase({ kind: "error", message: event.message });
            return;
          }
        }
        if (!controller.signal.aborted && isCurrent(sessionId)) setPhase({ kind: "evicted", reason: evictedReason });
      } catch (error) {
        if (controller.signal.aborted || !isCurrent(sessionId)) return;
        setPhase({ kind: "error", message: `chat stream failed: ${error instanceof Error ? error.message : String(error)}` });
      }
    })();
  }, [add, bump, getDeps, isCurrent, setPhase, setWaiting]);

  // Ends a live chat on the daemon and revokes its credential; notices are added only while someone looks.
  const shutDown = useCallback(
    async (live: Live) => {
      const d = getDeps();
      const closed = await d.client.closeSession(live.sessionId);
      if (!closed.ok) add("notice", `Closing failed: ${closed.error.message}`);
      const revoked = await d.chatClose(live.chatSessionId);
      if (!revoked.ok) add("notice", `Revoking the chat's credential failed: ${revoked.error.message}`);
    },
    [add, getDeps],
  );

  const close = useCallback(async () => {
    const current = phaseRef.current;
    if (current.kind !== "live") return;
    stopStream();
    setPhase({ kind: "closed" });
    await shutDown(current);
  }, [setPhase, shutDown, stopStream]);

  const open = useCallback(async () => {
    if (phaseRef.current.kind === "live" || opening.current) return;
    opening.current = true;
    try {
      stopStream();
      const previous = phaseRef.current;
      setPhase({ kind: "opening" });
      const d = getDeps();
      const context = await d.chatContext();
      if (!context.ok) return setPhase({ kind: "error", message: context.error.message });
      const session = await d.client.openSession({ caller: context.value.caller, payload: context.value.payload });
      if (!session.ok) return setPhase({ kind: "error", message: sessionErrorText(session.error) });
      const live: Live = {
        kind: "live",
        sessionId: session.value.sessionId,
        instanceId: context.value.instanceId,
        chatSessionId: context.value.chatSessionId,
        waiting: true,
        problem: null,
      };
      // The owner went away while the session was being opened: do not leave it held.
      if (!mounted.current) {
        setPhase({ kind: "closed" });
        return void shutDown(live);
      }
      if (previous.kind === "evicted") add("notice", reopenedNotice);
      setPhase(live);
      follow(live.sessionId);
    } finally {
      opening.current = false;
    }
  }, [add, follow, getDeps, setPhase, shutDown, stopStream]);

  const send = useCallback(async (text: string) => {
    const current = phaseRef.current;
    const trimmed = text.trim();
    if (current.kind !== "live" || trimmed === "") return;
    add("operator", trimmed);
    const d = getDeps();
    const command = parseChatCommand(trimmed);
    if (command) {
      if (command.kind === "usage") return add("notice", command.text);
      const answer =
        command.kind === "goal" ? await d.edit(current.instanceId, { goal: command.goal }) : await d.transition(command.kind, current.instanceId);
      if (!answer.ok) return add("notice", `${command.kind} failed: ${answer.error.message}`);
      add("action", command.kind === "goal" ? `Goal changed to: ${answer.value.goal}` : `Deputy is now ${answer.value.state}.`);
      bump();
      if (command.kind === "end") await close();
      return;
    }
    setWaiting(current.sessionId, true);
    // Recorded in the ledger first, so a reopened chat can rebuild the conversation.
    const said = await d.chatSay(current.chatSessionId, trimmed);
    if (!said.ok) {
      add("notice", `Not sent: ${said.error.message}`);
      return setWaiting(current.sessionId, false);
    }
    const posted = await d.client.postMessage(current.sessionId, `[operator message ${said.value.messageId}]\n${trimmed}`);
    if (posted.ok) return;
    if (posted.error.status === 410) {
      if (!isCurrent(current.sessionId)) return;
      stopStream();
      return setPhase({ kind: "evicted", reason: evictedReason });
    }
    add("notice", `Not sent: ${posted.error.message}`);
    setWaiting(current.sessionId, false);
  }, [add, bump, close, getDeps, isCurrent, setPhase, setWaiting, stopStream]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopStream();
      // Leaving the chat held would keep one of dispatch's few held sessions busy until it idles out.
      const current = phaseRef.current;
      if (current.kind === "live") {
        setPhase({ kind: "closed" });
        void shutDown(current);
      }
    };
  }, [setPhase, shutDown, stopStream]);

  const value = useMemo(() => ({ phase, transcript, revision, open, send, close }), [phase, transcript, revision, open, send, close]);
  return <DeputyChatContext.Provider value={value}>{children}</DeputyChatContext.Provider>;
}

export function useDeputyChat(): DeputyChatValue {
  const value = useContext(DeputyChatContext);
  if (!value) throw new Error("useDeputyChat must be called inside <DeputyChatProvider>");
  return value;
}

/** Closes a live chat once the view shows another deputy instance (null: none). Undefined: not known yet. */
export function useCloseChatOnInstanceChange(instanceId: string | null | undefined): void {
  const { phase, close } = useDeputyChat();
  useEffect(() => {
    if (instanceId === undefined || phase.kind !== "live") return;
    if (phase.instanceId !== instanceId) void close();
  }, [instanceId, phase, close]);
}
