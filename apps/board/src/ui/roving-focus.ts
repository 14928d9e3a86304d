import { useCallback, useRef, type KeyboardEvent } from "react";

/** Rows of a table body that take focus. */
export const defaultRovingSelector = "tbody tr[tabindex='0']";

/** Lists whose rows are buttons carrying the `data-roving-row` attribute. */
export const rovingRowSelector = "[data-roving-row]";

/**
 * The index a navigation key moves to among `count` elements, from `current`
 * (null when focus is elsewhere); null when the key moves nothing.
 */
export function rovingTarget(key: string, current: number | null, count: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case "ArrowDown":
      return current === null ? 0 : Math.min(current + 1, last);
    case "ArrowUp":
      return current === null ? 0 : Math.max(current - 1, 0);
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}

/** A field that keeps the navigation keys for its own caret or choice. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/** Arrow keys, Home and End move focus among the container's elements matching the selector. */
export function useRovingFocus<T extends HTMLElement = HTMLElement>(selector: string = defaultRovingSelector) {
  const ref = useRef<T>(null);
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (isTextEntry(event.target)) return;
      const container = ref.current;
      if (!container) return;
      const items = Array.from(container.querySelectorAll<HTMLElement>(selector));
      const focused = items.indexOf(document.activeElement as HTMLElement);
      const next = rovingTarget(event.key, focused < 0 ? null : focused, items.length);
      if (next === null) return;
      event.preventDefault();
      items[next]?.focus();
    },
    [selector],
  );
  return { ref, onKeyDown };
}

/** The element's descendants that Tab can reach, in document order; dialogs keep Tab inside with it. */
export function focusableElements(element: Element | null): HTMLElement[] {
  if (!element) return [];
  return Array.from(element.querySelectorAll<HTMLElement>("button, [href], [tabindex]:not([tabindex='-1'])"));
}

/** Wraps Tab and Shift+Tab around the ends of `focusable`, so the focus stays inside a dialog. */
export function keepTabInside(event: { key: string; shiftKey: boolean; preventDefault(): void }, focusable: readonly HTMLElement[]): void {
  if (event.key !== "Tab") return;
  const first = focusable[0];
  const last = focusable.at(-1);
  if (!first || !last) return;
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}
