import { useState } from "react";
import type { Message } from "../../services/messaging/message";
import { Button } from "../../ui/Button";
import { DetailHeader } from "../../ui/DetailHeader";
import { DetailRow } from "../../ui/DetailRow";
import { Textarea } from "../../ui/Textarea";
import type { Action } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { isOpenMessage, parseResponse, targetText } from "./model";

/** What the detail does to its message: acknowledge it (with a response, or none) or expire it. */
export type MessageVerb = { verb: "ack"; response: unknown } | { verb: "expire" };

export interface MessageDetailPanelProps {
  message: Message;
  onClose: () => void;
  /** The message's actions (the view's, so they outlive the panel). */
  action: Action<MessageVerb, unknown>;
}

function JsonBlock({ label, value }: { label: string; value: unknown }) {
  if (value === null || value === undefined) return null;
  return (
    <div className="flex flex-col gap-1">
      <span className="text-text-muted">{label}</span>
      <pre className="overflow-auto rounded border border-border bg-surface2 p-2 text-text-muted">{JSON.stringify(value, null, 2)}</pre>
    </div>
  );
}

export function MessageDetailPanel({ message, onClose, action }: MessageDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const [response, setResponse] = useState("");
  const [error, setError] = useState<string | null>(null);
  const open = isOpenMessage(message);
  const asksResponse = message.kind === "human-ack" && open;
  const busy = action.busy;

  const onAcknowledge = () => {
    setError(null);
    const parsed = parseResponse(response);
    if (!parsed.ok) {
      setError(parsed.message);
      return;
    }
    void action.run({ verb: "ack", response: parsed.value });
  };

  const onExpire = () => {
    setError(null);
    void action.run({ verb: "expire" });
  };
  const acking = busy && action.state.kind === "running" && action.state.input.verb === "ack";

  const time = (label: string, value: string | null | undefined) =>
    value ? <DetailRow label={label}>{formatTimestamp(value)}</DetailRow> : null;

  return (
    <section data-testid="message-detail" aria-label="Message detail" className="flex h-full flex-col gap-3 overflow-auto rounded border border-border bg-surface p-3">
      <DetailHeader
        title={
          <>
            <span className="font-normal text-text-muted">message :</span> <b title={message.id}>{message.id.slice(0, 8)}</b>
          </>
        }
        closeLabel="Close message detail"
        onClose={onClose}
      />
      <div className="flex flex-col gap-1">
        <DetailRow label="status">{message.status}</DetailRow>
        <DetailRow label="kind">{message.kind}</DetailRow>
        <DetailRow label="source">{message.sourceApp ?? ""}</DetailRow>
        <DetailRow label="target">{targetText(message.target)}</DetailRow>
        <DetailRow label="created">{formatTimestamp(message.createdAt ?? null)}</DetailRow>
        {time("delivered", message.deliveredAt)}
        {time("acknowledged", message.acknowledgedAt)}
        {time("expired", message.expiredAt)}
        {time("failed", message.failedAt)}
        {message.deepLink ? <DetailRow label="deep link">{message.deepLink}</DetailRow> : null}
      </div>
      {message.title ? <p className="font-bold wrap-anywhere text-text">{message.title}</p> : null}
      {message.body ? <p className="whitespace-pre-wrap wrap-anywhere text-text-muted">{message.body}</p> : null}
      <JsonBlock label="source ref" value={message.sourceRef} />
      <JsonBlock label="response" value={message.response} />
      {asksResponse && (
        <label className="flex flex-col gap-1">
          <span className="text-text-muted">response JSON (optional)</span>
          <Textarea
            rows={4}
            className="font-mono"
            placeholder='{"choice":"approve"}'
            value={response}
            disabled={busy}
            onChange={(e) => setResponse(e.target.value)}
          />
        </label>
      )}
      {error && (
        <p role="alert" className="text-red">
          {error}
        </p>
      )}
      {open && (
        <div className="flex gap-2">
          <Button variant="accent" tone="accent" busy={acking} disabled={busy} onClick={onAcknowledge}>
            {acking ? "Acknowledging…" : "Acknowledge"}
          </Button>
          <Button busy={busy && !acking} disabled={busy} onClick={onExpire}>
            Expire
          </Button>
        </div>
      )}
    </section>
  );
}
