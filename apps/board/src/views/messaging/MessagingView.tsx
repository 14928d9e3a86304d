import { useState } from "react";
import { Check, MailCheck, RefreshCw, X } from "lucide-react";
import { messagingAck, messagingAckMany, messagingExpire, messagingList } from "../../services/messaging/client";
import type { Message } from "../../services/messaging/message";
import { useMessaging } from "../../services/messaging/provider";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { EmptyState } from "../../ui/EmptyState";
import { ListDetail } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useNavigationIntent } from "../navigation";
import { MessageDetailPanel, type MessageVerb } from "./MessageDetailPanel";
import { MessageTable } from "./MessageTable";
import { markReadToast, MESSAGE_LIST_LIMIT, needResponseCount, pruneTicked, selectionPlan, toggleAll, unreadInfoIds } from "./model";
import { useMessagingActivityRefresh } from "./useMessagingActivityRefresh";
import { useAction, useActions } from "../../utils/actions";
import { useRead } from "../../utils/reads";
import { LiveIndicator } from "../../ui/LiveIndicator";

export function MessagingView() {
  const { connected, liveProblem, refresh: recount } = useMessaging();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [ratio, setRatio] = useSplitRatio("board:messaging-split-ratio", 0.55, 0.25);
  // The red line is for the first read; a failed reload keeps the inbox and the open detail under a note.
  const inbox = useRead(() => messagingList({ limit: MESSAGE_LIST_LIMIT }), {
    onValue: (messages: Message[]) => setTicked((prev) => pruneTicked(messages, prev)),
  });
  const { state: list, refresh: load } = inbox;
  useMessagingActivityRefresh(inbox);

  useNavigationIntent("messaging", (intent) => {
    if (intent.kind === "row") setSelectedId(intent.id);
  });

  const messages = list.kind === "ready" ? list.value : [];
  const infoIds = unreadInfoIds(messages);
  const selected = messages.find((m) => m.id === selectedId) ?? null;

  // Each change reads the inbox and the count again; its buttons stay busy until they land.
  const reread = () => Promise.all([load(), recount()]);
  const markRead = useAction(({ ids }: { ids: string[]; needResponse: number }) => messagingAckMany(ids), {
    onSuccess: (answer, { needResponse }) => {
      toastSuccess(markReadToast(answer, needResponse));
      setTicked(new Set());
      return reread();
    },
    onFailure: toastError,
  });
  const busy = markRead.busy;
  const markIds = (ids: string[], needResponse: number) => {
    if (ids.length > 0) void markRead.run({ ids, needResponse });
  };
  const messageActions = useActions((change: MessageVerb, id: string) => (change.verb === "ack" ? messagingAck(id, change.response) : messagingExpire(id)), {
    onSuccess: (_, change) => {
      toastSuccess(change.verb === "ack" ? "Message acknowledged" : "Message expired");
      return reread();
    },
    onFailure: toastError,
  });

  const plan = selectionPlan(messages, ticked);
  const table = (
    <MessageTable
      messages={messages}
      selectedId={selected?.id ?? null}
      ticked={ticked}
      onOpen={setSelectedId}
      onTick={(id, on) =>
        setTicked((prev) => {
          const next = new Set(prev);
          if (on) next.add(id);
          else next.delete(id);
          return next;
        })
      }
      onTickAll={() => setTicked((prev) => toggleAll(messages, prev))}
    />
  );

  return (
    <ListDetail
      testId="messaging-view"
      title="Messaging"
      titleExtra={<LiveIndicator connected={connected} reason={liveProblem} testId="messaging-live" />}
      actions={
        <>
          <ConfirmButton
            icon={MailCheck}
            label={`Mark all as read${infoIds.length > 0 ? ` (${infoIds.length})` : ""}`}
            confirmLabel={`Mark ${infoIds.length} as read?`}
            busy={busy}
            disabled={busy || infoIds.length === 0}
            onConfirm={() => markIds(infoIds, needResponseCount(messages))}
          />
          <Button icon={RefreshCw} onClick={() => void load()}>
            Refresh
          </Button>
        </>
      }
      wide={
        ticked.size > 0 && (
          <div data-testid="messaging-selection" className="flex items-center gap-2 rounded border border-border bg-surface p-2">
            <span className="text-text">{`${ticked.size} selected`}</span>
            <Button
              tone="green"
              icon={Check}
              busy={busy}
              disabled={busy}
              title={plan.needResponse > 0 ? `${plan.needResponse} ticked message(s) need a response and stay unread` : undefined}
              onClick={() => markIds(plan.ids, plan.needResponse)}
            >
              {`Mark ${plan.ids.length} as read`}
            </Button>
            <Button icon={X} disabled={busy} onClick={() => setTicked(new Set())}>
              Clear selection
            </Button>
          </div>
        )
      }
      read={list}
      slow={inbox.slow}
      loading={<p className="text-text-muted">Loading messages…</p>}
      failureText={(message) => `messaging list failed, ${message}`}
      refreshText={(message) => `messaging list refresh failed, showing the last good list: ${message}`}
      onRetry={() => void load()}
      detail={
        selected && (
          <MessageDetailPanel message={selected} onClose={() => setSelectedId(null)} action={messageActions.of(selected.id)} />
        )
      }
      detailKey={selected?.id}
      onCloseDetail={() => setSelectedId(null)}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(all) =>
        all.length === 0 ? (
          <EmptyState
            variant="warm"
            title="Your inbox is clear."
            description="Messages from your agents land here, you'll get a desktop nudge the moment one arrives."
          />
        ) : (
          table
        )
      }
    </ListDetail>
  );
}
