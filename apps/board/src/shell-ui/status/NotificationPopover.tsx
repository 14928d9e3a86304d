import { Bell, Check } from "lucide-react";
import { toastError } from "../../ui/toast-store";
import type { Message } from "../../services/messaging/message";
import { useMessaging } from "../../services/messaging/provider";
import { isStaleAcknowledgement, messageTarget } from "../../services/messaging/routing";
import { cx } from "../../ui/cx";
import { useHoverPopover } from "../../ui/hover-popover";
import { rovingRowSelector, useRovingFocus } from "../../ui/roving-focus";
import { useActions } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { useNavigation } from "../../views/navigation";
import { bellAriaLabel, bellBadgeText, bellReadFailed, highestSeverity, type MessageSeverity } from "../header-labels";
import { Truncate } from "../../ui/Truncate";

const severities: readonly string[] = ["info", "warning", "error"];
const severityOf = (m: Message): MessageSeverity => (severities.includes(m.severity ?? "") ? (m.severity as MessageSeverity) : "info");
const badgeFill: Record<MessageSeverity, string> = { info: "bg-blue", warning: "bg-yellow", error: "bg-red" };

function kindClass(m: Message): string {
  if (m.severity === "error") return "text-red";
  if (m.kind === "human-ack") return "text-yellow";
  return "text-blue";
}

/** The bell beside Help and its list of unread messages. */
export function NotificationPopover() {
  const { unread, readError, connected, liveProblem, acknowledge } = useMessaging();
  const liveReason = connected ? null : liveProblem;
  const { navigate, openUpdate } = useNavigation();
  const { formatTimestamp } = useClockFormat();
  const { open, wrapperProps, toggle, close, cancelClose } = useHoverPopover();
  const roving = useRovingFocus<HTMLUListElement>(rovingRowSelector);
  // One acknowledgement per message, busy until the unread list it asks for lands.
  const acks = useActions((_: void, id) => acknowledge(id), { onFailure: toastError });

  const errors = unread.filter((m) => m.severity === "error").length;
  const highest = highestSeverity(unread.map(severityOf));

  const choose = (message: Message) => {
    close();
    const route = messageTarget(message);
    if (route.view === "update") return openUpdate();
    navigate(route.view, "intent" in route ? route.intent : undefined);
    void (async () => {
      try {
        if (!(await isStaleAcknowledgement(message))) return;
        const answer = await acknowledge(message.id);
        if (!answer.ok) console.error("[board] stale acknowledgment notification cleanup failed", answer.error);
      } catch (error) {
        console.error("[board] stale acknowledgment notification cleanup failed", error);
      }
    })();
  };

  const acknowledgeRow = (id: string) => {
    cancelClose();
    void acks.of(id).run();
  };

  return (
    <div className="relative" {...wrapperProps}>
      <button
        type="button"
        data-testid="notification-bell"
        data-unread={unread.length}
        aria-label={bellAriaLabel(unread.length, errors, readError)}
        data-read-failed={readError !== null}
        aria-expanded={open}
        onClick={toggle}
        className="relative inline-flex h-6 w-6 items-center justify-center rounded text-text-muted transition-colors hover:text-text"
      >
        <Bell size={14} aria-hidden />
        {unread.length === 0 && readError !== null && (
          <span data-testid="notification-read-failed" aria-hidden className="absolute -right-0.5 -top-0.5 h-1.5 w-1.5 rounded-full bg-red" />
        )}
        {unread.length > 0 && (
          <span
            data-testid="notification-badge"
            data-severity={highest}
            className={cx("absolute -right-1 -top-1 rounded-full px-1 text-2xs leading-4 text-bg", badgeFill[highest])}
          >
            {bellBadgeText(unread.length)}
          </span>
        )}
      </button>
      {open && (
        <div
          data-testid="notification-popover"
          className="absolute right-0 top-full z-30 mt-1 w-72 rounded border border-border-bright bg-surface shadow-lg"
        >
          <div className="flex items-center justify-between border-b border-border px-3 py-2">
            <span>{unread.length > 0 ? `${unread.length} unread` : "Notifications"}</span>
            <span
              data-testid="messaging-live"
              data-connected={connected}
              title={liveReason ?? undefined}
              className="flex items-center gap-1 text-text-muted"
            >
              <span aria-hidden className={cx("h-1.5 w-1.5 rounded-full", connected ? "bg-green" : "bg-text-dim")} />
              {connected ? "live" : "offline"}
            </span>
          </div>
          {liveReason ? (
            <p data-testid="messaging-live-reason" role="status" className="border-b border-border px-3 py-1 text-xs text-text-dim">
              {liveReason}
            </p>
          ) : null}
          {readError !== null && (
            <p data-testid="notification-read-error" className="border-b border-border px-3 py-2 text-red">
              {bellReadFailed(readError, true)}
            </p>
          )}
          {unread.length === 0 ? (
            readError === null && <p className="px-3 py-3 text-text-muted">No new messages.</p>
          ) : (
            <ul ref={roving.ref} onKeyDown={roving.onKeyDown} className="max-h-80 overflow-auto">
              {unread.map((m) => (
                <li key={m.id} className="flex items-stretch border-b border-border last:border-b-0">
                  <button
                    type="button"
                    data-roving-row
                    data-testid="notification-row"
                    data-message-id={m.id}
                    onClick={() => choose(m)}
                    className="flex min-w-0 flex-1 flex-col gap-0.5 px-3 py-2 text-left transition-colors hover:bg-surface2"
                  >
                    <span className="flex items-center gap-2">
                      <span className="truncate" title={m.title}>
                        {m.title}
                      </span>
                      <span className={cx("ml-auto shrink-0 text-2xs", kindClass(m))}>{m.kind}</span>
                    </span>
                    {m.body ? <Truncate className="text-text-muted" text={m.body} /> : null}
                    <span className="text-text-muted">{formatTimestamp(m.createdAt)}</span>
                  </button>
                  {m.kind === "info" && (
                    <button
                      type="button"
                      aria-label="Mark as acknowledged"
                      title="Acknowledge"
                      disabled={acks.of(m.id).busy}
                      onClick={() => acknowledgeRow(m.id)}
                      className="inline-flex w-9 shrink-0 items-center justify-center text-text-muted transition-colors hover:text-green disabled:opacity-40"
                    >
                      <Check size={14} aria-hidden />
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
          <button
            type="button"
            onClick={() => {
              close();
              navigate("messaging");
            }}
            className="w-full border-t border-border py-2 text-text-muted transition-colors hover:text-text"
          >
            Open Messaging
          </button>
        </div>
      )}
    </div>
  );
}
