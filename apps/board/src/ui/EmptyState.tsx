import type { ReactNode } from "react";

export interface EmptyStateProps {
  title: ReactNode;
  description?: ReactNode;
  variant?: "compact" | "warm";
}

export function EmptyState({ title, description, variant = "compact" }: EmptyStateProps) {
  if (variant === "warm") {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 rounded-xl border border-border px-6 py-16 text-center font-sans">
        <p className="text-lg font-bold text-text">{title}</p>
        {description != null && <p className="max-w-96 text-base text-text-muted">{description}</p>}
      </div>
    );
  }
  return (
    <div className="rounded border border-border px-3 py-6 text-center font-sans text-text-muted">
      <p>{title}</p>
      {description != null && <p className="mt-1 text-text-dim">{description}</p>}
    </div>
  );
}
