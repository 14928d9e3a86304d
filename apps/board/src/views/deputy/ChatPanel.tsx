import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { MessageSquare, RotateCcw, Send, X } from "lucide-react";
import { MarkdownBody } from "../../forms/MarkdownBody";
import type { DeputyChatValue, TranscriptEntry } from "../../services/deputy/chat";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { VirtualList } from "../../ui/VirtualList";
import { DeputySection } from "./DeputySection";

const roleNames: Record<TranscriptEntry["role"], string> = { operator: "You", deputy: "Deputy", action: "Board", notice: "Board" };

function TranscriptRow({ entry }: { entry: TranscriptEntry }) {
  const who = <span className="sr-only">{`${roleNames[entry.role]}: `}</span>;
  if (entry.role === "operator")
    return (
      <div data-role="operator" className="flex justify-end">
        <div className="max-w-[85%] whitespace-pre-wrap wrap-anywhere rounded bg-accent-tint px-3 py-2 text-text">
          {who}
          {entry.text}
        </div>
      </div>
    );
  if (entry.role === "deputy")
    return (
      <div data-role="deputy" className="flex justify-start">
        <div className="max-w-[85%] min-w-0 rounded border border-border px-3 py-2 wrap-anywhere text-text">
          {who}
          <MarkdownBody body={entry.text} fallback={entry.text} className="prose-p:my-0" />
        </div>
      </div>
    );
  return (
    <div data-role={entry.role} className="flex justify-center">
      {who}
      <Badge tone={entry.role === "action" ? "green" : "yellow"}>{entry.text}</Badge>
    </div>
  );
}

/** Draws the entries on screen only, and follows the end while the operator stays at the bottom. */
function TranscriptList({ transcript, waiting }: { transcript: readonly TranscriptEntry[]; waiting: boolean }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col p-2">
      {transcript.length === 0 ? (
        <EmptyState title="No messages yet." description={<span className="text-text-muted">Ask “what is waiting on me?”, or run /pause, /resume, /end or /goal &lt;text&gt; directly.</span>} />
      ) : (
        <VirtualList
          label="Messages"
          box={{ label: "Chat transcript", role: "log" }}
          count={transcript.length}
          rowKey={(i) => String(transcript[i]!.id)}
          estimate={48}
          itemClassName="pb-2"
          followEnd
          renderItem={(i) => <TranscriptRow entry={transcript[i]!} />}
        />
      )}
      {waiting && (
        <p role="status" className="mt-2 text-text-muted">
          Deputy is answering…
        </p>
      )}
    </div>
  );
}

const composerMaxLines = 7;

/** One line high at first, growing with its content up to seven lines. */
export function ChatComposer({ onSend, onClose }: { onSend: (text: string) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  const field = useRef<HTMLTextAreaElement>(null);
  const measure = useCallback(() => {
    const el = field.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const line = Number.parseFloat(style.lineHeight) || 20;
    const chrome = ["paddingTop", "paddingBottom", "borderTopWidth", "borderBottomWidth"].reduce((sum, k) => sum + (Number.parseFloat(style[k as "paddingTop"]) || 0), 0);
    el.style.height = "auto";
    // An empty field is one line high however long its placeholder is.
    const content = el.value === "" ? line + chrome : el.scrollHeight;
    el.style.height = `${Math.min(content, line * composerMaxLines + chrome)}px`;
  }, []);
  useLayoutEffect(measure, [text, measure]);
  useEffect(() => {
    const el = field.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    const observer = new ResizeObserver(() => {
      if (el.clientWidth !== width) {
        width = el.clientWidth;
        measure();
      }
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);
  const send = () => {
    if (text.trim() === "") return;
    onSend(text);
    setText("");
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    send();
  };
  return (
    <div className="flex items-end gap-2">
      <textarea
        ref={field}
        rows={1}
        aria-label="Message Deputy"
        placeholder="Ask about the stack or tell it what to do; /pause, /resume, /end, /goal run directly"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        className="min-w-0 flex-1 resize-none overflow-auto leading-5 placeholder:overflow-hidden placeholder:text-ellipsis placeholder:whitespace-nowrap rounded border border-border bg-bg px-2 py-1 text-text"
      />
      <Button variant="accent" icon={Send} disabled={text.trim() === ""} onClick={send}>
        Send
      </Button>
      <Button icon={X} onClick={onClose}>
        Close
      </Button>
    </div>
  );
}

function ChatFooter({ chat }: { chat: DeputyChatValue }) {
  const { phase } = chat;
  switch (phase.kind) {
    case "idle":
    case "closed":
      return (
        <Button icon={MessageSquare} onClick={() => void chat.open()}>
          Open chat
        </Button>
      );
    case "opening":
      return <p className="text-text-muted">Opening a held session…</p>;
    case "error":
      return (
        <div className="flex items-center gap-2">
          <p role="alert" className="text-red">
            {phase.message}
          </p>
          <Button icon={RotateCcw} onClick={() => void chat.open()}>
            Try again
          </Button>
        </div>
      );
    case "evicted":
      return (
        <div className="flex items-center gap-2">
          <p className="text-yellow">{phase.reason}</p>
          <Button icon={RotateCcw} onClick={() => void chat.open()}>
            Reopen (rebuilds from the ledger)
          </Button>
        </div>
      );
    case "live":
      return (
        <div className="flex flex-col gap-1">
          {phase.problem !== null && (
            <p role="status" data-testid="chat-stream-problem" className="text-yellow">
              {phase.problem}
            </p>
          )}
          <ChatComposer onSend={(text) => void chat.send(text)} onClose={() => void chat.close()} />
        </div>
      );
  }
}

export function ChatPanel({ chat }: { chat: DeputyChatValue }) {
  const waiting = chat.phase.kind === "live" && chat.phase.waiting;
  return (
    <DeputySection
      title="Chat"
      testId="deputy-chat"
      className="h-full"
      aside={
        <span className="flex items-center gap-1">
          <MessageSquare size={12} aria-hidden />
          acts for you: sees the whole stack, does what you tell it
        </span>
      }
    >
      <div className={cx("flex h-full min-h-0 flex-col")}>
        <TranscriptList transcript={chat.transcript} waiting={waiting} />
        <div className="border-t border-border p-2">
          <ChatFooter chat={chat} />
        </div>
      </div>
    </DeputySection>
  );
}
