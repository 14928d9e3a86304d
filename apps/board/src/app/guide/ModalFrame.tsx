import { X } from "lucide-react";
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from "react";
import { keepTabInside } from "../../ui/roving-focus";

const focusable = 'button:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

/**
 * The frame of the guide chooser and the help dialog: a modal panel that
 * takes the focus on its first choice, keeps Tab inside, closes on Escape
 * and hands the focus back when it closes.
 */
export function ModalFrame({
  title,
  lead,
  pill,
  onClose,
  children,
  footer,
}: {
  title: string;
  lead: string;
  pill?: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const leadId = useId();
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.querySelector<HTMLElement>("[data-choice]")?.focus();
    return () => before?.focus();
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
      return;
    }
    if (panel.current) keepTabInside(e, [...panel.current.querySelectorAll<HTMLElement>(focusable)]);
  };
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-bg/90 p-6" onKeyDown={onKeyDown}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={leadId}
        className="relative flex w-full max-w-lg flex-col gap-4 rounded border border-border-bright bg-surface p-6 font-sans text-sm text-text"
      >
        <button
          type="button"
          aria-label="Close"
          title="Close"
          onClick={onClose}
          className="absolute top-3 right-3 rounded p-1 text-text-muted hover:text-text focus:ring-2 focus:ring-focus-ring focus:outline-none"
        >
          <X size={16} aria-hidden />
        </button>
        {pill}
        <h2 id={titleId} className="text-lg font-bold">
          {title}
        </h2>
        <p id={leadId} className="text-text-muted">
          {lead}
        </p>
        <div className="flex flex-col gap-2">{children}</div>
        {footer}
      </div>
    </div>
  );
}

export function ModalChoice({
  icon: Icon,
  label,
  blurb,
  title,
  onChoose,
}: {
  icon: (props: { size?: number; "aria-hidden"?: boolean }) => ReactNode;
  label: string;
  blurb: string;
  title?: string;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      data-choice
      title={title}
      onClick={onChoose}
      className="flex items-start gap-3 rounded border border-border bg-surface2 p-3 text-left hover:border-border-bright focus:ring-2 focus:ring-focus-ring focus:outline-none"
    >
      <span className="mt-0.5 text-accent">
        <Icon size={18} aria-hidden />
      </span>
      <span className="flex flex-col gap-0.5">
        <span className="font-bold">{label}</span>
        <span className="text-text-muted">{blurb}</span>
      </span>
    </button>
  );
}
