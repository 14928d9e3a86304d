import { Lock } from "lucide-react";

// Travels with this module so views reuse one copy of the icon.
export { Lock } from "lucide-react";

const defaultTitle = "System-maintenance schedule, managed by orlim, cannot be deleted or edited";

export function SystemBadge({ title = defaultTitle }: { title?: string }) {
  return (
    <span
      title={title}
      className="inline-flex items-center gap-1 rounded border border-border px-1 text-2xs tracking-wider text-text-dim uppercase"
    >
      <Lock size={9} aria-hidden />
      System
    </span>
  );
}
