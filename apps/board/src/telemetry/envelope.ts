// The crash-report service's envelope format and its delivery.
import type { ParsedDsn } from "./dsn";
import type { TelemetryEvent } from "./event";
import type { RateGate } from "./rate-gate";

export const telemetryClientName = "orlim-telemetry/0.0.0";
export const sendTimeoutMs = 2000;

export function buildEnvelope(eventId: string, capturedAt: number, event: TelemetryEvent, release?: string): string {
  const tags: Record<string, string> = { ...event.tags, app: event.scope.app, surface: event.scope.surface };
  if (event.scope.command !== undefined) tags.command = event.scope.command;
  const body: Record<string, unknown> = {
    event_id: eventId,
    timestamp: capturedAt / 1000,
    level: event.severity,
    platform: "javascript",
  };
  if (release !== undefined) body.release = release;
  body.tags = tags;
  body.exception = {
    values: [{ type: event.type, value: event.value, stacktrace: { frames: [...event.frames].reverse() } }],
  };
  const lines = [
    { event_id: eventId, sent_at: new Date(capturedAt).toISOString() },
    { type: "event" },
    body,
  ];
  return lines.map((line) => `${JSON.stringify(line)}\n`).join("");
}

export function retryAfterMs(header: string | null): number {
  const seconds = Number(header ?? "");
  return header !== null && header.trim() !== "" && Number.isFinite(seconds) && seconds > 0 ? seconds * 1000 : 60_000;
}

// Resolves true when the service accepted the envelope; never rejects.
export async function sendEnvelope(
  dsn: ParsedDsn,
  envelope: string,
  capturedAt: number,
  gate: RateGate,
  fetcher: typeof fetch,
): Promise<boolean> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), sendTimeoutMs);
  try {
    const response = await fetcher(dsn.envelopeUrl, {
      method: "POST",
      headers: {
        "Content-Type": "application/x-sentry-envelope",
        "X-Sentry-Auth": `Sentry sentry_version=7, sentry_client=${telemetryClientName}, sentry_key=${dsn.publicKey}`,
      },
      body: envelope,
      signal: abort.signal,
    });
    if (response.status === 429) gate.backOffUntil(capturedAt + retryAfterMs(response.headers.get("Retry-After")));
    return response.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}
