import type { ReactNode } from "react";
import { X } from "lucide-react";
import { cx } from "./cx";

/** The one title style of every detail panel and form. */
export const detailTitleClass = "min-w-0 flex-1 truncate font-bold text-text";

export interface DetailHeaderProps {
  title: ReactNode;
  /** The close control's name ("Close job detail"). */
  closeLabel: string;
  onClose: () => void;
  /** Badges before the title. */
  leading?: ReactNode;
  /** Controls between the title and the close control. */
  children?: ReactNode;
  className?: string;
}

/** A detail panel's title row: its title, its own controls, and the one close control. */
export function DetailHeader({ title, closeLabel, onClose, leading, children, className }: DetailHeaderProps) {
  return (
    <header className={cx("flex items-center gap-2", className)}>
      {leading}
      <h2 className={detailTitleClass}>{title}</h2>
      {children}
      <CloseControl label={closeLabel} onClose={onClose} />
    </header>
  );
}

/** The one close control of panels, forms and dialogs. */
export function CloseControl({ label, onClose, disabled = false }: { label: string; onClose: () => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClose}
      className="rounded p-1 text-text-muted transition-colors hover:bg-bg-active hover:text-text disabled:opacity-50"
    >
      <X size={14} aria-hidden />
    </button>
  );
}
