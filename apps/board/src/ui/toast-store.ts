// One toast list for the whole page. Any code, inside or outside React, may
// raise a toast; the Toasts component reads the list as an external store.
// The list is bounded: a toast equal to one standing (same kind and text)
// adds to that one's count, moves to the bottom and lives on from then, and
// past `maxToasts` the oldest goes. A failure of one source is said once (`toastFailureOnce`)
// until it clears or changes.

export type ToastKind = "success" | "warning" | "error";

export interface Toast {
  readonly id: number;
  readonly kind: ToastKind;
  readonly message: string;
  /** How many times it was raised while it stood. */
  readonly count: number;
}

/** A toast vanishes this long after it was last raised, whatever the operator does. */
export const toastLifetimeMs = 4000;

/** At most this many stand at once. */
export const maxToasts = 4;

let toasts: readonly Toast[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const timers = new Map<number, ReturnType<typeof setTimeout>>();

function publish(next: readonly Toast[]): void {
  toasts = next;
  for (const listener of [...listeners]) listener();
}

function expireLater(id: number): void {
  clearTimeout(timers.get(id));
  timers.set(id, setTimeout(() => dismissToast(id), toastLifetimeMs));
}

export function toast(kind: ToastKind, message: string): number {
  const same = toasts.find((t) => t.kind === kind && t.message === message);
  if (same) {
    // Raised again: it counts one more and stands as the newest, at the bottom.
    publish([...toasts.filter((t) => t !== same), { ...same, count: same.count + 1 }]);
    expireLater(same.id);
    return same.id;
  }
  const id = nextId++;
  const next = [...toasts, { id, kind, message, count: 1 }];
  for (const gone of next.slice(0, Math.max(0, next.length - maxToasts))) {
    clearTimeout(timers.get(gone.id));
    timers.delete(gone.id);
  }
  publish(next.slice(-maxToasts));
  expireLater(id);
  return id;
}

export const toastSuccess = (message: string): number => toast("success", message);
export const toastWarning = (message: string): number => toast("warning", message);
export const toastError = (message: string): number => toast("error", message);

export function dismissToast(id: number): void {
  clearTimeout(timers.get(id));
  timers.delete(id);
  if (!toasts.some((t) => t.id === id)) return;
  publish(toasts.filter((t) => t.id !== id));
}

// The failure last said per source, so the same one is not said again on every show or tick.
const said = new Map<string, string>();

/**
 * A warning (or error) toast for `source`'s failure, unless that same failure
 * was the last one said for it; `toastFailureCleared` forgets it once the
 * source answers again.
 */
export function toastFailureOnce(source: string, message: string, kind: "warning" | "error" = "warning"): void {
  if (said.get(source) === message) return;
  said.set(source, message);
  toast(kind, message);
}

export function toastFailureCleared(source: string): void {
  said.delete(source);
}

/** Takes every toast down and forgets the failures said (tests, between worlds). */
export function clearToasts(): void {
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  said.clear();
  publish([]);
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
