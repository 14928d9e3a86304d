// Turns the links the shell delivers into navigation, or into an error for
// the operator.
import { useEffect, useRef } from "react";
import { invoke, isDesktop, listenEvent } from "../bridge/native";
import { errorMessage } from "../bridge/result";
import { parseDeepLink, rejectionText, type DeepLinkTarget } from "./parse";

export type DeepLinkNavigate = (view: DeepLinkTarget["view"], intent: DeepLinkTarget["intent"]) => void;
export type DeepLinkErrorSink = (message: string) => void;

export const deepLinkEvent = "deep-link://new-url";

function linksOf(payload: unknown): unknown[] {
  if (Array.isArray(payload)) return payload;
  return payload === null || payload === undefined ? [] : [payload];
}

export function routeDeepLinks(links: readonly unknown[], navigate: DeepLinkNavigate, showError: DeepLinkErrorSink): void {
  for (const link of links) {
    const parsed = parseDeepLink(link);
    if (parsed.ok) navigate(parsed.value.view, parsed.value.intent);
    else showError(rejectionText(parsed.error));
  }
}

// Listens for new links and asks once for the links the board was started
// with. Answers a function that stops listening; links after it are ignored.
export function startDeepLinkRouting(navigate: DeepLinkNavigate, showError: DeepLinkErrorSink): () => void {
  if (!isDesktop()) return () => {};
  let stopped = false;
  let unlisten: (() => void) | null = null;
  const route = (links: readonly unknown[]) => {
    if (!stopped) routeDeepLinks(links, navigate, showError);
  };
  const readFailed = (error: unknown) => {
    if (!stopped) showError(`Board could not read orlim:// links: ${errorMessage(error)}`);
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
    unlisten?.();
    unlisten = null;
  };
}

// Mounted once by the application root; `showError` is its error toast.
export function useDeepLinks(navigate: DeepLinkNavigate, showError: DeepLinkErrorSink): void {
  const latest = useRef({ navigate, showError });
  useEffect(() => {
    latest.current = { navigate, showError };
  });
  useEffect(
    () =>
      startDeepLinkRouting(
        (view, intent) => latest.current.navigate(view, intent),
        (message) => latest.current.showError(message),
      ),
    [],
  );
}
