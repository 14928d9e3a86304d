// React Flow's only-visible rendering mounts the cards that a resize brings
// into view from inside its own resize observer; measuring those cards (and
// the members of open groups, placed once their frame is measured) adds
// observations at a depth the engine has already passed in that round. The
// engine delivers them on the next frame and reports the round to the window
// as "ResizeObserver loop completed with undelivered notifications.", which
// telemetry would take for a crash. Only that message is held back, and only
// while a canvas that renders visible elements alone is on the page.

export const RESIZE_LOOP_MESSAGE = "ResizeObserver loop completed with undelivered notifications.";

/** Stops the window's own listeners from seeing the resize-loop message; returns the undo. */
export function holdResizeLoopErrors(target: Window): () => void {
  const onError = (event: ErrorEvent) => {
    if (event.message !== RESIZE_LOOP_MESSAGE) return;
    event.stopImmediatePropagation();
    event.preventDefault();
  };
  // In the capture phase: at the window, capturing listeners run before the others.
  target.addEventListener("error", onError, { capture: true });
  return () => target.removeEventListener("error", onError, { capture: true });
}
