// The rules of a live stream's life, in one place and without timers: what
// each way a connection ends leads to (reconnect when, or stop), the delays
// and their growth, and the words that say why the stream is not live.
import { daemonTimeoutText, sseDroppedText } from "./sse";

export type StreamState =
  | { kind: "connecting" }
  | { kind: "open" }
  | { kind: "backing-off"; reason: string; delayMs: number }
  | { kind: "closed"; reason: string | null };

// How one connection ended.
export type StreamOutcome =
  // The body ended or the connection broke after the stream was open.
  | { kind: "ended" }
  // The request could not be sent (no daemon on the port).
  | { kind: "unreachable" }
  // No answer's head within the time limit.
  | { kind: "timeout"; ms: number }
  // An answer other than 200.
  | { kind: "refused"; status: number }
  // 200, but not text/event-stream.
  | { kind: "not-a-stream" }
  // A line or an event past its limit: `what` names it ("a line longer than 1 MiB").
  | { kind: "limit"; what: string }
  // Every frame full for longer than the board allows.
  | { kind: "flood" };

export interface StreamRules {
  // No reconnect comes sooner than this, whatever the daemon's "retry".
  floorMs: number;
  // The delay until the daemon sends "retry".
  reconnectMs: number;
  // The growing delay after a refused stream.
  backoff: { initialMs: number; maxMs: number };
  // A stream dropped past a limit waits at most this long, so that it is back soon after the daemon mends.
  limitCapMs: number;
}

export const defaultStreamRules: StreamRules = {
  floorMs: 1000,
  reconnectMs: 3000,
  backoff: { initialMs: 1000, maxMs: 30_000 },
  limitCapMs: 10_000,
};

// What the rules carry from one connection to the next.
export interface StreamMemory {
  // The daemon's "retry", in ms, once it sent one.
  retryMs: number | null;
  // The delay of the next refusal.
  refusedDelayMs: number;
  // Streams dropped past a limit in a row: each doubles the delay.
  limitStrikes: number;
}

export function freshMemory(rules: StreamRules): StreamMemory {
  return { retryMs: null, refusedDelayMs: rules.backoff.initialMs, limitStrikes: 0 };
}

// An open stream clears the refusals' back-off, not the strikes of a stream
// that opens and is dropped again at once.
export function opened(memory: StreamMemory, rules: StreamRules): StreamMemory {
  return { ...memory, refusedDelayMs: rules.backoff.initialMs };
}

// Words for the indicator's tooltip and the view's note.
export function outcomeReason(outcome: StreamOutcome, daemon: string): string {
  switch (outcome.kind) {
    case "ended":
      return `the ${daemon} daemon ended the event stream; reconnecting`;
    case "unreachable":
      return `the ${daemon} daemon is not running`;
    case "timeout":
      return daemonTimeoutText(daemon, outcome.ms);
    case "refused":
      return `the ${daemon} daemon refused the event stream (HTTP ${outcome.status})`;
    case "not-a-stream":
      return `the ${daemon} daemon answered something other than an event stream`;
    case "limit":
      return sseDroppedText(outcome.what);
    case "flood":
      return floodText;
  }
}

export const floodText = sseDroppedText("events came faster than the board can apply them");

// The state after a connection ended, and the memory for the next one.
export function afterOutcome(
  memory: StreamMemory,
  outcome: StreamOutcome,
  rules: StreamRules,
  daemon: string,
): { state: StreamState; memory: StreamMemory } {
  const reason = outcomeReason(outcome, daemon);
  // 204 No Content tells the client to stop.
  if (outcome.kind === "refused" && outcome.status === 204) return { state: { kind: "closed", reason }, memory };
  const base = Math.max(rules.floorMs, memory.retryMs ?? rules.reconnectMs);
  let delayMs = base;
  let next = memory;
  if (outcome.kind === "refused" || outcome.kind === "not-a-stream") {
    delayMs = Math.max(rules.floorMs, memory.refusedDelayMs);
    next = { ...memory, refusedDelayMs: Math.min(memory.refusedDelayMs * 2, rules.backoff.maxMs) };
  } else if (outcome.kind === "limit" || outcome.kind === "flood") {
    // Not at once into the same endless line.
    const limitStrikes = memory.limitStrikes + 1;
    delayMs = Math.max(rules.floorMs, Math.min(base * 2 ** limitStrikes, rules.backoff.maxMs, rules.limitCapMs));
    next = { ...memory, limitStrikes };
  } else if (outcome.kind === "ended") {
    next = { ...memory, limitStrikes: 0 };
  }
  return { state: { kind: "backing-off", reason, delayMs }, memory: next };
}

// A "retry" the daemon sent; kept for the following connections.
export function withRetry(memory: StreamMemory, retryMs: number | null): StreamMemory {
  return retryMs === null ? memory : { ...memory, retryMs };
}
