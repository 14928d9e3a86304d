import { useState } from "react";
import type { Result } from "../../bridge/result";
import type { Message } from "../../services/messaging/message";
import { Button } from "../../ui/Button";
import { DetailHeader } from "../../ui/DetailHeader";
import { DetailRow } from "../../ui/DetailRow";
import { Textarea } from "../../ui/Textarea";
import { useClockFormat } from "../../utils/clock-format";
import { isOpenMessage, parseResponse, targetText } from "./model";

export interface MessageDetailPanelProps {
  message: Message;
  onClose: () => void;
  acknowledge: (id: string, response: unknown) => Promise<Result<unknown>>;
  expire: (id: string) => Promise<Result<unknown>>;
  /** Called after a successful acknowledgement or expiry with its toast text. */
  onChanged: (toast: string) => void;
  onFailed: (message: string) => void;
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

export function MessageDetailPanel({ message, onClose, acknowledge, expire, onChanged, onFailed }: MessageDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const [response, setResponse] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const open = isOpenMessage(message);
  const asksResponse = message.kind === "human-ack" && open;

  const onAcknowledge = async () => {
    setError(null);
    const parsed = parseResponse(response);
    if (!parsed.ok) {
      setError(parsed.message);
      return;
    }
    setBusy(true);
    const answer = await acknowledge(message.id, parsed.value);
    setBusy(false);
    if (answer.ok) onChanged("Message acknowledged");
    else onFailed(answer.error.message);
  };

  const onExpire = async () => {
    setBusy(true);
    setError(null);
    const answer = await expire(message.id);
    setBusy(false);
    if (answer.ok) onChanged("Message expired");
    else onFailed(answer.error.message);
  };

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
          <Button variant="accent" tone="accent" disabled={busy} onClick={() => void onAcknowledge()}>
            {busy ? "Acknowledging…" : "Acknowledge"}
          </Button>
          <Button disabled={busy} onClick={() => void onExpire()}>
            Expire
          </Button>
        </div>
      )}
    </section>
  );
}
