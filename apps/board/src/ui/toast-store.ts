// One toast list for the whole page. Any code, inside or outside React, may
// raise a toast; the Toasts component reads the list as an external store.

export type ToastKind = "success" | "warning" | "error";

export interface Toast {
  readonly id: number;
  readonly kind: ToastKind;
  readonly message: string;
}

/** Every toast vanishes this long after it was raised, whatever the operator does. */
export const toastLifetimeMs = 4000;

let toasts: readonly Toast[] = [];
let nextId = 1;
const listeners = new Set<() => void>();

function publish(next: readonly Toast[]): void {
  toasts = next;
  for (const listener of [...listeners]) listener();
}

export function toast(kind: ToastKind, message: string): number {
  const id = nextId++;
  publish([...toasts, { id, kind, message }]);
  setTimeout(() => dismissToast(id), toastLifetimeMs);
  return id;
}

export const toastSuccess = (message: string): number => toast("success", message);
export const toastWarning = (message: string): number => toast("warning", message);
export const toastError = (message: string): number => toast("error", message);

export function dismissToast(id: number): void {
  if (!toasts.some((t) => t.id === id)) return;
  publish(toasts.filter((t) => t.id !== id));
}

/** The current list; a new array after every change, so it can be compared by identity. */
export function getToasts(): readonly Toast[] {
  return toasts;
}

export function subscribeToasts(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
