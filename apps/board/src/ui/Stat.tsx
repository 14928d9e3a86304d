import type { ReactNode } from "react";

// Travels with this module so views that show stats reuse one copy of the icon.
export { Terminal } from "lucide-react";

export function Stat({ label, value }: { label: ReactNode; value: ReactNode }) {
  return (
    <div className="flex flex-col">
      <span className="text-text-dim">{label}</span>
      <span className="text-sm text-text">{value}</span>
    </div>
  );
}
