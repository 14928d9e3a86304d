import type { ReactNode } from "react";
import { CircleQuestionMark } from "lucide-react";
import { RegionBoundary } from "../ui/RegionBoundary";
import { HeaderSlot } from "./HeaderSlot";

export interface HeaderProps {
  onOpenHelp: () => void;
  // The slots below are filled from the status providers; until those are
  // mounted they stay empty and the header shows only its fixed parts.
  /** The foreman status line (left group). */
  statusLine?: ReactNode;
  /** The supervisor, stale-code, install and schema pills, each in its own `HeaderSlot`; a pill with nothing to show renders nothing. */
  servicePills?: ReactNode;
  /** The usage chips, or the "usage: unavailable" slot. */
  usage?: ReactNode;
  /** The Deputy waiting button (`DeputyWaitingButton`). */
  deputyWaiting?: ReactNode;
  /** The notification bell, beside Help in the last slot. */
  notifications?: ReactNode;
}

/** One slot's own region: a fault in it is said in its place, the rest of the header goes on. */
function Slot({ region, children }: { region: string; children: ReactNode }) {
  if (children === undefined || children === null) return null;
  return (
    <RegionBoundary region={region} variant="inline" resetKey={children} frame={(failure) => <HeaderSlot>{failure}</HeaderSlot>}>
      {children}
    </RegionBoundary>
  );
}

export function Header({ onOpenHelp, statusLine, servicePills, usage, deputyWaiting, notifications }: HeaderProps) {
  return (
    <header className="flex items-center justify-between border-b border-border bg-surface px-3 py-1.5">
      {/* The status line keeps its width up to 45% and truncates inside it; the right group takes the rest, where the chips row gives way first. */}
      <div className="flex max-w-[45%] min-w-0 shrink-0 items-center">
        <Slot region="Service status">{statusLine}</Slot>
      </div>
      <div className="flex min-w-0 grow items-center justify-end">
        <Slot region="Service pills">{servicePills}</Slot>
        <Slot region="Usage">{usage}</Slot>
        <Slot region="Deputy waiting">{deputyWaiting}</Slot>
        <HeaderSlot>
          <button
            type="button"
            aria-label="Help"
            title="Help"
            onClick={onOpenHelp}
            className="inline-flex h-6 w-6 items-center justify-center rounded text-text-muted transition-colors hover:text-text"
          >
            <CircleQuestionMark size={14} aria-hidden />
          </button>
          <Slot region="Messages">{notifications}</Slot>
        </HeaderSlot>
      </div>
    </header>
  );
}
