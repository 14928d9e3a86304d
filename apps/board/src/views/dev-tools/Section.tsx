import type { ReactNode } from "react";

export function Section({ title, description, actions, children }: { title: string; description: string; actions?: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 rounded border border-border p-3" aria-label={title}>
      <div className="flex items-start justify-between gap-3">
        <div>
          <h2 className="font-semibold">{title}</h2>
          <p className="text-text-muted">{description}</p>
        </div>
        {actions}
      </div>
      {children}
    </section>
  );
}

export const toneText = { dim: "text-text-dim", green: "text-green", yellow: "text-yellow", red: "text-red" } as const;
