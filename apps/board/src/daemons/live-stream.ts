// The live streams of the views: the board's own server-sent-events client
// (fetch and a body reader on the bounded parser) on an address carrying
// the daemon token. It connects and reconnects as the standard's EventSource
// does, and hands each consumer its events once per frame.
import { frameBatch, type FrameScheduler } from "../utils/frame-batch";
import { sseFloodMs } from "../utils/input-limits";
import { daemonEventsUrl, type DaemonName } from "./ports";
import {
  DaemonTimeoutError,
  openSseResponse,
  readSseMessages,
  SseLimitError,
  SseParser,
  SseRefusedError,
  type SseLimits,
} from "./sse";
import { currentDaemonToken, rereadDaemonToken } from "./token";

// After a stream error: re-read the token, and start a fresh stream only when it changed.
export async function rereadTokenThenReconnect(openedWith: string | null, bumpGeneration: () => void): Promise<void> {
  if (await rereadDaemonToken(openedWith)) bumpGeneration();
}

export interface LiveStreamOptions {
  daemon: DaemonName;
  query?: Readonly<Record<string, string | undefined>>;
  // Handlers of the named events, given the data texts of that event that
  // arrived since the last frame, in order: one call per frame at most.
  events: Readonly<Record<string, (data: readonly string[]) => void>>;
  onConnectedChange?: (connected: boolean) => void;
  // Called when the stream is opened anew with a changed token.
  onReopen?: () => void;
  // Why the stream is not live (null once it is again).
  onProblem?: (problem: string | null) => void;
  fetch?: typeof fetch;
  // The delay before reconnecting until the daemon sends "retry".
  reconnectMs?: number;
  // The growing delay after a refused stream or one past a limit.
  backoff?: { initialMs: number; maxMs: number };
  limits?: SseLimits;
  timeoutMs?: number;
  schedule?: FrameScheduler;
}

export interface LiveStream {
  close(): void;
}

export const defaultReconnectMs = 3000;
const defaultBackoff = { initialMs: 1000, maxMs: 30_000 };
// A stream dropped past a limit waits at most this long, so that it is back
// soon after the daemon mends.
const limitDelayCapMs = 10_000;
// Events held for the next frame before the body is read further.
export const heldEventsLimit = 2000;
// What a stream dropped as a flood (`sseFloodMs`) says.
export const floodText = "the event stream sent events faster than the board can apply them";

type Outcome =
  | { kind: "ended" } // the body ended or the connection broke: reconnect after the reconnection time
  | { kind: "refused"; status: number; message: string }
  | { kind: "limit"; message: string }
  | { kind: "stopped" };

function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    }
    signal.addEventListener("abort", done, { once: true });
  });
}

export function openLiveStream(options: LiveStreamOptions): LiveStream {
  const backoff = options.backoff ?? defaultBackoff;
  const reconnectMs = options.reconnectMs ?? defaultReconnectMs;
  let closed = false;
  let generation = 0;
  let connection: AbortController | null = null;
  let connected = false;
  // Carried across connections of one generation, as the standard's client keeps them.
  let lastEventId = "";
  let retryMs: number | null = null;
  let refusedDelay = backoff.initialMs;
  // Streams dropped past a limit in a row: each doubles the delay.
  let limitStrikes = 0;

  const setConnected = (value: boolean) => {
    if (value === connected) return;
    connected = value;
    options.onConnectedChange?.(value);
  };

  // Since when every frame has been full (null: the last one was not).
  let fullSince: number | null = null;
  const batch = frameBatch<{ event: string; data: string }>((items) => {
    if (items.length < heldEventsLimit) fullSince = null;
    const byName = new Map<string, string[]>();
    for (const item of items) {
      let list = byName.get(item.event);
      if (!list) byName.set(item.event, (list = []));
      list.push(item.data);
    }
    for (const [name, data] of byName) options.events[name]?.(data);
  }, options.schedule);

  async function connect(mine: number, signal: AbortSignal): Promise<Outcome> {
    const token = currentDaemonToken();
    const url = new URL(daemonEventsUrl(options.daemon, token, options.query));
    let response;
    try {
      response = await openSseResponse({
        endpoint: url.origin,
        path: `${url.pathname}${url.search}`,
        lastEventId,
        daemon: options.daemon,
        signal,
        ...(options.fetch ? { fetch: options.fetch } : {}),
        ...(options.timeoutMs !== undefined ? { timeoutMs: options.timeoutMs } : {}),
      });
    } catch (error) {
      if (signal.aborted || mine !== generation) return { kind: "stopped" };
      // The refusal's own text names the address, token and all.
      if (error instanceof SseRefusedError)
        return {
          kind: "refused",
          status: error.status,
          message:
            error.status === 200
              ? `the ${options.daemon} daemon answered something other than an event stream`
              : `the ${options.daemon} daemon refused the event stream (HTTP ${error.status})`,
        };
      if (error instanceof DaemonTimeoutError) options.onProblem?.(error.message);
      return { kind: "ended" };
    }
    refusedDelay = backoff.initialMs;
    setConnected(true);
    options.onProblem?.(null);
    fullSince = null;
    const parser = new SseParser(options.limits, lastEventId);
    try {
      for await (const messages of readSseMessages(response.body, parser)) {
        if (mine !== generation) return { kind: "stopped" };
        for (const message of messages) {
          const event = message.event === null || message.event === "" ? "message" : message.event;
          if (Object.hasOwn(options.events, event)) batch.add({ event, data: message.data });
        }
        // A consumer that cannot keep up holds the reading.
        if (batch.size >= heldEventsLimit) {
          fullSince ??= Date.now();
          if (Date.now() - fullSince >= sseFloodMs) return { kind: "limit", message: floodText };
          await batch.drained();
        }
      }
      limitStrikes = 0;
      return { kind: "ended" };
    } catch (error) {
      if (error instanceof SseLimitError) return { kind: "limit", message: error.message };
      return signal.aborted ? { kind: "stopped" } : { kind: "ended" };
    } finally {
      lastEventId = parser.lastEventId;
      retryMs = parser.retry ?? retryMs;
    }
  }

  async function run(mine: number) {
    const controller = new AbortController();
    connection = controller;
    const { signal } = controller;
    for (;;) {
      const token = currentDaemonToken();
      const outcome = await connect(mine, signal);
      if (closed || mine !== generation || outcome.kind === "stopped") return;
      setConnected(false);
      if (outcome.kind !== "ended") options.onProblem?.(outcome.message);
      let reopened = false;
      await rereadTokenThenReconnect(token, () => {
        reopened = true;
      });
      if (closed || mine !== generation) return;
      if (reopened) {
        start();
        options.onReopen?.();
        return;
      }
      // 204 No Content tells the client to stop.
      if (outcome.kind === "refused" && outcome.status === 204) return;
      let delay = retryMs ?? reconnectMs;
      if (outcome.kind === "refused") {
        delay = refusedDelay;
        refusedDelay = Math.min(refusedDelay * 2, backoff.maxMs);
      } else if (outcome.kind === "limit") {
        // Not at once into the same endless line.
        limitStrikes += 1;
        delay = Math.min(delay * 2 ** limitStrikes, backoff.maxMs, limitDelayCapMs);
      }
      await sleep(delay, signal);
      if (closed || mine !== generation) return;
    }
  }

  function start() {
    connection?.abort();
    batch.cancel();
    fullSince = null;
    if (closed) return;
    const mine = ++generation;
    lastEventId = "";
    retryMs = null;
    void run(mine);
  }

  start();
  return {
    close() {
      closed = true;
      generation += 1;
      connection?.abort();
      connection = null;
      batch.cancel();
    },
  };
}
