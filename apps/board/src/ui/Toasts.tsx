import { useSyncExternalStore } from "react";
import { CircleCheck, CircleX, TriangleAlert, X, type LucideIcon } from "lucide-react";
import { dismissToast, getToasts, subscribeToasts, type ToastKind } from "./toast-store";
import { cx } from "./cx";

const kindLook: Record<ToastKind, { icon: LucideIcon; border: string; text: string }> = {
  success: { icon: CircleCheck, border: "border-green", text: "text-green" },
  warning: { icon: TriangleAlert, border: "border-yellow", text: "text-yellow" },
  error: { icon: CircleX, border: "border-red", text: "text-red" },
};

export function Toasts() {
  const toasts = useSyncExternalStore(subscribeToasts, getToasts, getToasts);
  if (toasts.length === 0) return null;
  return (
    // Inside the window whatever stands: the stack is as tall as the window at most, each toast's text scrolls in its own box.
    <div className="pointer-events-none fixed right-4 bottom-4 z-50 flex max-h-[calc(100vh-2rem)] flex-col justify-end gap-2 overflow-hidden">
      {toasts.map((t) => {
        const look = kindLook[t.kind];
        const Icon = look.icon;
        return (
          <div
            key={t.id}
            role="status"
            className={cx(
              "pointer-events-auto flex max-w-96 shrink-0 items-start gap-2 rounded border bg-surface px-3 py-2 shadow-lg",
              look.border,
            )}
          >
            <Icon size={13} className={cx("mt-0.5 shrink-0", look.text)} aria-hidden />
            <span className="max-h-32 min-w-0 flex-1 overflow-y-auto wrap-anywhere text-text">{t.message}</span>
            {t.count > 1 && (
              <span className="shrink-0 text-text-muted" aria-label={`raised ${t.count} times`}>
                ×{t.count}
              </span>
            )}
            <button
              type="button"
              aria-label="Dismiss"
              className="shrink-0 text-text-muted transition-colors hover:text-text"
              onClick={() => dismissToast(t.id)}
            >
              <X size={12} aria-hidden />
            </button>
          </div>
        );
      })}
    </div>
  );
}
