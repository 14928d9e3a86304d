// A held session's event stream. It survives the daemon handing the session
// off: when the stream ends early, or cannot be opened, it waits for the
// session to be live again and resumes after the last event seen, on the
// reconnect rules every stream follows (a floor, a growing delay, the reason said).
import { hasBooleans, hasNumbers, hasStrings, isObject } from "../bridge/guards";
import type { Result } from "../bridge/result";
import type { HeldSession, SessionError } from "./dispatch-types";
import { connectSse, DaemonTimeoutError, SseLimitError, SseParser, SseRefusedError, type SseFrame } from "./sse";
import { afterOutcome, defaultStreamRules, freshMemory, opened, withRetry, type StreamOutcome, type StreamRules } from "./stream-lifecycle";

export type SessionEvent =
  | { kind: "hello"; sessionId: string }
  | { kind: "event"; event: unknown }
  | { kind: "turn"; turn: { index: number; isError: boolean; finalText?: string } }
  | { kind: "closed"; result: Record<string, unknown> }
  | { kind: "error"; message: string };

export function toSessionEvent(frame: SseFrame): SessionEvent | null {
  const data = frame.data;
  if (!isObject(data)) return null;
  switch (frame.event) {
    case "hello":
      return hasStrings(data, "sessionId") ? { kind: "hello", sessionId: data.sessionId } : null;
    case "event":
      return Object.hasOwn(data, "event") ? { kind: "event", event: data.event } : null;
    case "turn": {
      const turn = data.turn;
      if (!hasNumbers(turn, "index") || !hasBooleans(turn, "isError")) return null;
      const finalText = (turn as Record<string, unknown>).finalText;
      return {
        kind: "turn",
        turn: { index: turn.index, isError: turn.isError, ...(typeof finalText === "string" ? { finalText } : {}) },
      };
    }
    case "closed":
      return isObject(data.result) ? { kind: "closed", result: data.result } : null;
    case "error":
      return hasStrings(data, "message") ? { kind: "error", message: data.message } : null;
    default:
      return null;
  }
}

export function isRejoinable(error: SessionError): boolean {
  return error.status === 0 || error.reason === "handing-off" || error.reason === "reconnecting";
}

function pause(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener("abort", done, { once: true });
  });
}

export interface RejoinOptions {
  getSession: (id: string) => Promise<Result<HeldSession, SessionError>>;
  pollMs: number;
  windowMs: number;
  signal?: AbortSignal | undefined;
  now?: () => number;
}

// True once the session is live again; false when it is in another state,
// the daemon answers something that will not pass, the window closes, or the
// consumer aborts.
export async function waitForSessionRejoin(id: string, options: RejoinOptions): Promise<boolean> {
  const now = options.now ?? Date.now;
  const deadline = now() + options.windowMs;
  while (!options.signal?.aborted) {
    const answer = await options.getSession(id);
    if (answer.ok) return answer.value.state === "live";
    if (!isRejoinable(answer.error) || now() >= deadline) return false;
    await pause(options.pollMs, options.signal);
  }
  return false;
}

export interface SessionStreamRequest extends RejoinOptions {
  endpoint: string;
  id: string;
  headers: () => Record<string, string>;
  fetch?: typeof fetch;
  // Overrides of the reconnect rules (delays, back-off, floor).
  rules?: Partial<StreamRules>;
  // Why the stream is not open, in words; null once it is open again.
  onProblem?: (problem: string | null) => void;
}

// How an attempt to open the stream failed, as the stream rules name it.
function openFailure(error: unknown): StreamOutcome {
  if (error instanceof SseRefusedError) return error.status === 200 ? { kind: "not-a-stream" } : { kind: "refused", status: error.status };
  if (error instanceof DaemonTimeoutError) return { kind: "timeout", ms: error.ms };
  return { kind: "unreachable" };
}

export async function* sessionEvents(request: SessionStreamRequest): AsyncGenerator<SessionEvent, void, undefined> {
  const { signal } = request;
  const rules: StreamRules = { ...defaultStreamRules, ...request.rules };
  let memory = freshMemory(rules);
  let problem: string | null = null;
  const say = (next: string | null) => {
    if (next === problem) return;
    problem = next;
    request.onProblem?.(next);
  };
  // The last event id, carried from one connection to the next.
  let lastId = "";
  let finished = false;
  for (;;) {
    const parser = new SseParser(undefined, lastId);
    let outcome: StreamOutcome = { kind: "ended" };
    let refusal: unknown = null;
    try {
      const frames = await connectSse(
        {
          endpoint: request.endpoint,
          path: `/sessions/${encodeURIComponent(request.id)}/events`,
          headers: request.headers(),
          lastEventId: lastId,
          daemon: "dispatch",
          ...(signal ? { signal } : {}),
          ...(request.fetch ? { fetch: request.fetch } : {}),
        },
        parser,
      );
      memory = opened(memory, rules);
      say(null);
      try {
        for await (const frame of frames) {
          const event = toSessionEvent(frame);
          if (!event) continue;
          if (event.kind === "closed" || event.kind === "error") finished = true;
          yield event;
        }
      } catch (error) {
        // A connection cut while reading counts as the stream ending; a stream
        // that passed a limit would send the same again, so it fails.
        if (error instanceof SseLimitError) throw error;
      }
      lastId = parser.lastEventId;
      memory = withRetry(memory, parser.retry);
    } catch (error) {
      if (error instanceof SseLimitError) throw error;
      outcome = openFailure(error);
      refusal = error;
    }
    if (finished || signal?.aborted) return;
    const next = afterOutcome(memory, outcome, rules, "dispatch");
    memory = next.memory;
    if (next.state.kind === "backing-off") {
      say(next.state.reason);
      // Back while the daemon holds the session live, and no sooner than the rules allow.
      if (await waitForSessionRejoin(request.id, request)) {
        await pause(next.state.delayMs, signal);
        if (signal?.aborted) return;
        continue;
      }
    }
    // A session no longer live ends the sequence; a stream that could not be opened, with its failure.
    if (refusal !== null && !signal?.aborted) throw refusal;
    return;
  }
}
