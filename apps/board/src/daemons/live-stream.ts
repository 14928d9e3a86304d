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
import {
  afterOutcome,
  defaultStreamRules,
  freshMemory,
  opened,
  withRetry,
  type StreamOutcome,
  type StreamRules,
  type StreamState,
} from "./stream-lifecycle";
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
  // Why the stream is not live, in words (null once it is again).
  onProblem?: (problem: string | null) => void;
  fetch?: typeof fetch;
  // Overrides of the reconnect rules (delays, back-off, floor).
  rules?: Partial<StreamRules>;
  limits?: SseLimits;
  timeoutMs?: number;
  schedule?: FrameScheduler;
}

export interface LiveStream {
  close(): void;
}

// Events held for the next frame before the body is read further.
export const heldEventsLimit = 2000;

type Connection = StreamOutcome | { kind: "stopped" };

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
  const rules: StreamRules = { ...defaultStreamRules, ...options.rules };
  let closed = false;
  let generation = 0;
  let connection: AbortController | null = null;
  let connected = false;
  // Carried across connections of one generation, as the standard's client keeps them.
  let lastEventId = "";
  let memory = freshMemory(rules);
  let problem: string | null = null;

  const enter = (state: StreamState) => {
    const live = state.kind === "open";
    if (live !== connected) {
      connected = live;
      options.onConnectedChange?.(live);
    }
    // A reconnect keeps the reason of the drop until the stream is open again.
    const next = live ? null : state.kind === "connecting" ? problem : state.reason;
    if (next !== problem) {
      problem = next;
      options.onProblem?.(next);
    }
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

  async function connect(mine: number, signal: AbortSignal): Promise<Connection> {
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
      // The refusal's own text names the address, token and all: the outcome carries only its status.
      if (error instanceof SseRefusedError) return error.status === 200 ? { kind: "not-a-stream" } : { kind: "refused", status: error.status };
      if (error instanceof DaemonTimeoutError) return { kind: "timeout", ms: error.ms };
      return { kind: "unreachable" };
    }
    memory = opened(memory, rules);
    enter({ kind: "open" });
    fullSince = null;
    const parser = new SseParser(options.limits, lastEventId);
    try {
      for await (const messages of readSseMessages(response.body, parser, response.release)) {
        if (mine !== generation) return { kind: "stopped" };
        for (const message of messages) {
          const event = message.event === null || message.event === "" ? "message" : message.event;
          if (Object.hasOwn(options.events, event)) batch.add({ event, data: message.data });
        }
        // A consumer that cannot keep up holds the reading.
        if (batch.size >= heldEventsLimit) {
          fullSince ??= Date.now();
          if (Date.now() - fullSince >= sseFloodMs) return { kind: "flood" };
          await batch.drained();
        }
      }
      return { kind: "ended" };
    } catch (error) {
      if (error instanceof SseLimitError) return { kind: "limit", what: error.what };
      return signal.aborted ? { kind: "stopped" } : { kind: "ended" };
    } finally {
      lastEventId = parser.lastEventId;
      memory = withRetry(memory, parser.retry);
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
      const next = afterOutcome(memory, outcome, rules, options.daemon);
      memory = next.memory;
      enter(next.state);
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
      if (next.state.kind !== "backing-off") return;
      await sleep(next.state.delayMs, signal);
      if (closed || mine !== generation) return;
      enter({ kind: "connecting" });
    }
  }

  function start() {
    connection?.abort();
    batch.cancel();
    fullSince = null;
    if (closed) return;
    const mine = ++generation;
    lastEventId = "";
    memory = freshMemory(rules);
    enter({ kind: "connecting" });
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
