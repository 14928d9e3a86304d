import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { LucideIcon } from "lucide-react";
import { Button } from "./Button";
import type { ButtonSize } from "./button-classes";

/** How long an armed button waits for its second click. */
export const confirmWindowMs = 3000;
/** A press this soon after the one that armed belongs to the same gesture (a double click, a doubled Enter) and does not confirm. */
export const confirmPauseMs = 500;

/**
 * The second press of a confirmation: `arm` when the confirmation is shown;
 * `confirms` says whether a press is a deliberate act of its own — not a later
 * click of a double click, nor a press (a key press has no click count) right
 * after the one that armed.
 */
export function useSecondPress() {
  const armedAt = useRef(0);
  return {
    arm: () => {
      armedAt.current = Date.now();
    },
    confirms: (event: MouseEvent) => event.detail <= 1 && Date.now() - armedAt.current >= confirmPauseMs,
  };
}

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
  const second = useSecondPress();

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
    // One gesture cannot arm and confirm.
    if (event.detail > 1 || (armed && !second.confirms(event))) return;
    if (armed) {
      disarm();
      onConfirm();
      return;
    }
    clearTimer();
    setArmed(true);
    second.arm();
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
