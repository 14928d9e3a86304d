import { useState } from "react";
import { ShieldAlert, ShieldCheck, ShieldOff } from "lucide-react";
import type { ForemanSupervisor } from "../../services/foreman/report";
import { Button } from "../../ui/Button";
import { useSecondPress } from "../../ui/ConfirmButton";
import { cx } from "../../ui/cx";
import { supervisorConfirmations, supervisorPill, type SupervisorPillKind } from "./model";

const pillIcon = { stale: ShieldAlert, up: ShieldCheck, down: ShieldOff } as const;
const pillTone: Record<SupervisorPillKind, string> = {
  stale: "border-yellow text-yellow",
  up: "border-green text-green",
  down: "border-yellow text-yellow",
};

export interface SupervisorPillProps {
  supervisor: ForemanSupervisor | undefined;
  disabled: boolean;
  busy: boolean;
  onStop: () => void;
  onStart: () => void;
  onRestart: () => void;
}

export function SupervisorPill({ supervisor, disabled, busy, onStop, onStart, onRestart }: SupervisorPillProps) {
  const [confirming, setConfirming] = useState<"stop" | "restart" | null>(null);
  const second = useSecondPress();
  const pill = supervisorPill(supervisor);
  if (!pill) return null;

  if (confirming) {
    const c = supervisorConfirmations[confirming];
    return (
      <div data-testid="supervisor-confirm" className="flex items-center gap-2 rounded border border-yellow bg-bg-yellow-light px-2 py-1 text-yellow">
        <span>{c.prompt}</span>
        <Button
          size="xs"
          variant="accent"
          tone="yellow"
          disabled={disabled}
          aria-label={c.name}
          onClick={(event) => {
            // The press that showed the confirmation does not confirm it.
            if (!second.confirms(event)) return;
            setConfirming(null);
            if (confirming === "stop") onStop();
            else onRestart();
          }}
        >
          {c.button}
        </Button>
        <Button size="xs" onClick={() => setConfirming(null)}>
          Cancel
        </Button>
      </div>
    );
  }

  const Icon = pillIcon[pill.kind];
  const click = () => {
    if (pill.click === "start") onStart();
    else {
      second.arm();
      setConfirming(pill.click === "confirm-stop" ? "stop" : "restart");
    }
  };
  return (
    <button
      type="button"
      data-testid="supervisor-pill"
      data-state={pill.kind}
      title={pill.title}
      disabled={disabled}
      onClick={click}
      className={cx(
        "inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-2xs uppercase disabled:opacity-50",
        pillTone[pill.kind],
      )}
    >
      <Icon size={12} aria-hidden className={busy ? "animate-pulse" : undefined} />
      {pill.label}
    </button>
  );
}
