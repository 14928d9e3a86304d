import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { LucideIcon } from "lucide-react";
import { Button } from "./Button";
import type { ButtonSize } from "./button-classes";

/** How long an armed button waits for its second click. */
export const confirmWindowMs = 3000;
/** A press this soon after the one that armed belongs to the same gesture (a double click, a doubled Enter) and does not confirm. */
export const confirmPauseMs = 500;

export interface ConfirmButtonProps {
  onConfirm: () => void;
  label: string;
  confirmLabel?: string;
  icon?: LucideIcon;
  busy?: boolean;
  disabled?: boolean;
  size?: ButtonSize;
}

/** A destructive action: the first press arms it, a second, deliberate press within the window confirms. */
export function ConfirmButton({ onConfirm, label, confirmLabel, icon, busy, disabled, size = "sm" }: ConfirmButtonProps) {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const armedAt = useRef(0);

  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const disarm = () => {
    clearTimer();
    setArmed(false);
  };

  useEffect(() => clearTimer, []);

  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    // One gesture cannot arm and confirm: not the later clicks of a double click, nor a
    // second press (a key press has no click count) right after the one that armed.
    if (event.detail > 1) return;
    if (armed && Date.now() - armedAt.current < confirmPauseMs) return;
    if (armed) {
      disarm();
      onConfirm();
      return;
    }
    clearTimer();
    setArmed(true);
    armedAt.current = Date.now();
    timer.current = setTimeout(() => {
      timer.current = null;
      setArmed(false);
    }, confirmWindowMs);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "Escape") {
      // An armed button takes the Escape for itself; the panel around it stays open.
      if (armed) event.preventDefault();
      disarm();
    } else if (event.key === "Enter" && event.repeat) {
      // A held Enter would otherwise click again and confirm.
      event.preventDefault();
    }
  };

  return (
    <Button
      variant={armed ? "accent" : "ghost"}
      tone="red"
      size={size}
      icon={icon}
      busy={busy}
      disabled={disabled || busy}
      onClick={onClick}
      onBlur={disarm}
      onKeyDown={onKeyDown}
    >
      {armed ? (confirmLabel ?? `Confirm ${label.toLowerCase()}?`) : label}
    </Button>
  );
}
