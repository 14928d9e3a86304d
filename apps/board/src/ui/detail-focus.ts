import { useLayoutEffect, useRef, type FocusEvent, type FormEvent, type Key, type KeyboardEvent } from "react";

// Inputs that hold no text of their own.
const textlessInputs = new Set(["button", "submit", "reset", "image", "checkbox", "radio", "range", "color", "file"]);

/** A text box, a text area, a select, a code editor: a field showing a text, where Escape may belong to the field. */
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.closest("[contenteditable]:not([contenteditable='false']), .cm-editor") !== null) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !textlessInputs.has(target.type);
}

// The field an event belongs to: a code editor's content counts as one field.
const fieldOf = (target: EventTarget | null): Element | null =>
  target instanceof HTMLElement ? (target.closest(".cm-editor") ?? target) : null;

function rowFocusTarget(region: HTMLElement, key: string): HTMLElement | null {
  const row = region.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(key)}"]`);
  if (!row) return null;
  return row.matches("[tabindex='0'], button") ? row : row.querySelector<HTMLElement>("[data-roving-row], [tabindex='0'], button");
}

export interface DetailFocusOptions {
  /** A detail panel (or form) is open. */
  open: boolean;
  /** A new key is another row's detail: focus moves into it again, and what was typed in the last one no longer counts. */
  detailKey?: Key;
  /** Escape pressed in the view with a detail open, when it is Escape's to close it. */
  onClose?: () => void;
  /**
   * The detail holds unsaved edits, so Escape does not close it. When not
   * given, a detail the operator has typed into since it opened counts as holding them.
   */
  dirty?: boolean;
}

/**
 * How a view's detail panel takes and gives back the focus, and Escape.
 * Opening a panel moves the focus into it; Escape closes it and the focus
 * returns to the row that opened it, except in a field whose text the
 * operator changed (Escape is the field's) or while the panel holds edits.
 * An untouched field, one the panel focused on opening included, does not
 * hold Escape. Spread `root` on the view, `list` on what holds the rows and
 * `panel` on the panel's box.
 */
export function useDetailFocus({ open, detailKey, onClose, dirty }: DetailFocusOptions) {
  const listRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  // The row the focus was last in, which a closing panel gives the focus back to.
  const opener = useRef<{ element: HTMLElement; key: string | null } | null>(null);
  // What the last render showed; a panel there from the first render was not opened by the operator.
  const shown = useRef<{ open: boolean; key: Key | undefined }>({ open, key: detailKey });
  // The detail the operator last typed into (its key), for a detail that does not say whether it is dirty.
  const typedIn = useRef<{ key: Key | undefined } | null>(null);
  // The fields whose text the operator changed.
  const changed = useRef(new WeakSet<Element>());

  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = { open, key: detailKey };
    if (!open || before.key !== detailKey) typedIn.current = null;
    if (open && (!before.open || before.key !== detailKey)) {
      const inside = panelRef.current;
      if (inside && !inside.contains(document.activeElement)) inside.focus({ preventScroll: true });
    } else if (!open && before.open) {
      const back = opener.current;
      const region = listRef.current;
      const inPanelOrLost = document.activeElement === document.body || document.activeElement === null || !region?.contains(document.activeElement);
      if (back && region && inPanelOrLost) {
        const target = back.element.isConnected ? back.element : back.key !== null ? rowFocusTarget(region, back.key) : null;
        target?.focus({ preventScroll: false });
      }
    }
  }, [open, detailKey]);

  const onListFocus = (event: FocusEvent) => {
    if (!(event.target instanceof HTMLElement)) return;
    const row = event.target.closest<HTMLElement>("[data-row-key]");
    if (row) opener.current = { element: event.target, key: row.getAttribute("data-row-key") };
  };

  const noteChange = (event: FormEvent) => {
    const field = fieldOf(event.target);
    if (field && isTextField(event.target)) changed.current.add(field);
    if (event.target instanceof Node && panelRef.current?.contains(event.target)) typedIn.current = { key: detailKey };
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented || !open || !onClose) return;
    // Escape never discards typed text: a changed field keeps it for itself, and a detail with edits stays open.
    const field = fieldOf(event.target);
    if (field !== null && changed.current.has(field)) return;
    const holdsEdits = dirty ?? (typedIn.current !== null && typedIn.current.key === detailKey);
    if (holdsEdits) return;
    event.preventDefault();
    typedIn.current = null;
    onClose();
  };

  return {
    root: { onKeyDown, onInput: noteChange, onChange: noteChange },
    list: { ref: listRef, onFocus: onListFocus },
    panel: { ref: panelRef, tabIndex: -1 },
  };
}
