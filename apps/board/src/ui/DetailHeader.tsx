import type { ReactNode } from "react";
import { X } from "lucide-react";
import { cx } from "./cx";

/** The one title style of every detail panel and form. */
const detailTitleClass = "min-w-0 flex-1 truncate font-bold text-text";

/** A panel's or form's title, cut to its line; a text title is whole on hover and reads in its own direction. */
export function PanelTitle({ children }: { children: ReactNode }) {
  const text = typeof children === "string" ? children : undefined;
  return (
    <h2 className={detailTitleClass} title={text} dir={text === undefined ? undefined : "auto"}>
      {children}
    </h2>
  );
}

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
      <PanelTitle>{title}</PanelTitle>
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
