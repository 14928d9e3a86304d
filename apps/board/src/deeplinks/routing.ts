// Turns the links the shell delivers into navigation, or into an error for
// the operator. A flood of links is taken once per frame: the newest good link
// of the frame is the one navigated, and the links refused in a row stand as
// one notice that counts them.
import { useEffect, useRef } from "react";
import { invoke, isDesktop, listenEvent } from "../bridge/native";
import { errorMessage } from "../bridge/result";
import { frameBatch, type FrameScheduler } from "../utils/frame-batch";
import { parseDeepLink, refusedLinksText, type DeepLinkRejection, type DeepLinkTarget } from "./parse";

export type DeepLinkNavigate = (view: DeepLinkTarget["view"], intent: DeepLinkTarget["intent"]) => void;

/** Where the routing's notices go: raising one answers its id, which takes it down again. */
export interface DeepLinkNotices {
  error: (message: string) => number;
  dismiss: (id: number) => void;
  /** How long a notice stands: a link refused while one stands joins it. */
  standsMs: number;
}

export const deepLinkEvent = "deep-link://new-url";

function linksOf(payload: unknown): unknown[] {
  if (Array.isArray(payload)) return payload;
  return payload === null || payload === undefined ? [] : [payload];
}

export interface DeepLinkRouter {
  /** Takes links in their order; they are routed with the rest of the frame's. */
  take(links: readonly unknown[]): void;
  stop(): void;
}

export function createDeepLinkRouter(
  navigate: DeepLinkNavigate,
  notices: DeepLinkNotices,
  { schedule, now = Date.now }: { schedule?: FrameScheduler; now?: () => number } = {},
): DeepLinkRouter {
  // The notice of the links refused in a row, while it stands.
  let refused: { id: number; count: number; until: number } | null = null;
  const refuse = (count: number, last: DeepLinkRejection) => {
    const at = now();
    // Past its time the notice may still be up (its timer late behind a busy
    // page): it is taken down all the same, and the count starts over.
    if (refused !== null) notices.dismiss(refused.id);
    const total = (refused !== null && at < refused.until ? refused.count : 0) + count;
    refused = { id: notices.error(refusedLinksText(total, last)), count: total, until: at + notices.standsMs };
  };
  const batch = frameBatch<unknown>((links) => {
    let target: DeepLinkTarget | null = null;
    let last: DeepLinkRejection | null = null;
    let count = 0;
    for (const link of links) {
      const parsed = parseDeepLink(link);
      if (parsed.ok) target = parsed.value;
      else {
        last = parsed.error;
        count += 1;
      }
    }
    if (target) navigate(target.view, target.intent);
    if (last) refuse(count, last);
  }, schedule);
  return {
    take(links) {
      for (const link of links) batch.add(link);
    },
    stop() {
      batch.cancel();
    },
  };
}

// Listens for new links and asks once for the links the board was started
// with. Answers a function that stops listening; links after it are ignored.
export function startDeepLinkRouting(navigate: DeepLinkNavigate, notices: DeepLinkNotices, schedule?: FrameScheduler): () => void {
  if (!isDesktop()) return () => {};
  let stopped = false;
  let unlisten: (() => void) | null = null;
  const router = createDeepLinkRouter(navigate, notices, schedule ? { schedule } : {});
  const route = (links: readonly unknown[]) => {
    if (!stopped) router.take(links);
  };
  const readFailed = (error: unknown) => {
    if (!stopped) notices.error(`Board could not read orlim:// links: ${errorMessage(error)}`);
  };

  void (async () => {
    try {
      const stop = await listenEvent(deepLinkEvent, (event) => route(linksOf(event.payload)));
      if (stopped) stop();
      else unlisten = stop;
    } catch (error) {
      readFailed(error);
    }
    if (stopped) return;
    try {
      route(linksOf(await invoke("plugin:deep-link|get_current")));
    } catch (error) {
      readFailed(error);
    }
  })();

  return () => {
    stopped = true;
    router.stop();
    unlisten?.();
    unlisten = null;
  };
}

// Mounted once by the application root with its error notices.
export function useDeepLinks(navigate: DeepLinkNavigate, notices: DeepLinkNotices): void {
  const latest = useRef({ navigate, notices });
  useEffect(() => {
    latest.current = { navigate, notices };
  });
  useEffect(
    () =>
      startDeepLinkRouting((view, intent) => latest.current.navigate(view, intent), {
        error: (message) => latest.current.notices.error(message),
        dismiss: (id) => latest.current.notices.dismiss(id),
        get standsMs() {
          return latest.current.notices.standsMs;
        },
      }),
    [],
  );
}
