// The live streams of the views: the web view's own server-sent-events
// client on an address carrying the daemon token.
import { daemonEventsUrl, type DaemonName } from "./ports";
import { currentDaemonToken, rereadDaemonToken } from "./token";

// After a stream error: re-read the token, and start a fresh stream only when it changed.
export async function rereadTokenThenReconnect(openedWith: string | null, bumpGeneration: () => void): Promise<void> {
  if (await rereadDaemonToken(openedWith)) bumpGeneration();
}

export interface LiveStreamOptions {
  daemon: DaemonName;
  query?: Readonly<Record<string, string | undefined>>;
  // Handlers of the named events, given the event's data text.
  events: Readonly<Record<string, (data: string) => void>>;
  onConnectedChange?: (connected: boolean) => void;
  // Called when the stream is opened anew with a changed token.
  onReopen?: () => void;
  // Replaces the web view's EventSource (tests).
  EventSource?: typeof EventSource;
  backoff?: { initialMs: number; maxMs: number };
}

export interface LiveStream {
  close(): void;
}

const defaultBackoff = { initialMs: 1000, maxMs: 30_000 };

// The client reconnects by itself after a dropped connection. When it gives
// up for good (an answer that is not 2xx, such as a refused token), the
// stream is opened again after a growing delay instead of staying dead.
export function openLiveStream(options: LiveStreamOptions): LiveStream {
  const Source = options.EventSource ?? globalThis.EventSource;
  // Without a server-sent-events client there is nothing to open.
  if (typeof Source !== "function") return { close() {} };
  const backoff = options.backoff ?? defaultBackoff;
  let closed = false;
  let generation = 0;
  let source: EventSource | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let delay = backoff.initialMs;

  const setConnected = (connected: boolean) => options.onConnectedChange?.(connected);

  const open = () => {
    clearTimeout(retryTimer);
    source?.close();
    if (closed) return;
    const mine = ++generation;
    const token = currentDaemonToken();
    const stream = new Source(daemonEventsUrl(options.daemon, token, options.query));
    source = stream;
    stream.onopen = () => {
      if (mine !== generation) return;
      delay = backoff.initialMs;
      setConnected(true);
    };
    stream.onerror = () => {
      if (mine !== generation || closed) return;
      setConnected(false);
      void rereadTokenThenReconnect(token, () => {
        if (mine !== generation || closed) return;
        open();
        options.onReopen?.();
      }).then(() => {
        if (mine !== generation || closed || stream.readyState !== Source.CLOSED) return;
        retryTimer = setTimeout(() => {
          if (mine === generation) open();
        }, delay);
        delay = Math.min(delay * 2, backoff.maxMs);
      });
    };
    for (const [name, handler] of Object.entries(options.events))
      stream.addEventListener(name, (event) => {
        if (mine === generation) handler(String((event as MessageEvent).data ?? ""));
      });
  };

  open();
  return {
    close() {
      closed = true;
      clearTimeout(retryTimer);
      source?.close();
      source = null;
    },
  };
}
