import type { ReactNode } from "react";

export function DetailRow({ label, children }: { label: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex gap-2">
      <span className="w-24 shrink-0 text-text-dim">{label}</span>
      <span className="min-w-0 flex-1 text-text-muted wrap-anywhere">{children}</span>
    </div>
  );
}
