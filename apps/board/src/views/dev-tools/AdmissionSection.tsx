import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { AdmissionResult } from "../../services/dev-tools/client";
import type { Quiescence } from "../../services/quiescence/client";
import { Button } from "../../ui/Button";
import { useRead } from "../../utils/reads";
import { admissionText, toggleResultText } from "./model";
import { Section } from "./Section";

export interface AdmissionOperations {
  health: () => Promise<Result<DispatchHealth>>;
  quiescence: () => Promise<Quiescence>;
  pause: () => Promise<Result<AdmissionResult>>;
  resume: () => Promise<Result<AdmissionResult>>;
}

interface AdmissionRead {
  health: DispatchHealth | null;
  quiescence: Quiescence;
}

export function AdmissionSection({ ops }: { ops: AdmissionOperations }) {
  const [toggling, setToggling] = useState(false);
  const [result, setResult] = useState<string | null>(null);

  // One read at a time, so an older answer never lands over a newer one.
  const admission = useRead(async (): Promise<Result<AdmissionRead>> => {
    const [h, q] = await Promise.all([ops.health(), ops.quiescence()]);
    if (!h.ok) console.error("[board] dev tools: dispatch health read failed", h.error);
    return ok({ health: h.ok ? h.value : null, quiescence: q });
  });
  const health = admission.value?.health ?? null;
  const quiescence = admission.value?.quiescence ?? null;

  const toggle = async () => {
    // Not over an answer older than the last toggle: the button waits for the read after it.
    if (!health || health.admissionPaused === undefined || admission.askedReading) return;
    setToggling(true);
    try {
      setResult(toggleResultText(await (health.admissionPaused ? ops.resume() : ops.pause())));
      await admission.ask();
    } finally {
      setToggling(false);
    }
  };

  return (
    <Section
      title="Dispatch admission"
      description="Stop claiming queued jobs, finish what is in flight, then reload. The pause has no expiry and survives a daemon restart."
      actions={
        <Button size="sm" icon={RefreshCw} busy={admission.askedReading && !toggling} onClick={() => void admission.ask()}>
          Refresh
        </Button>
      }
    >
      <p>{admissionText(health)}</p>
      {health?.admissionPaused !== undefined && (
        <div>
          <Button variant="accent" tone="accent" disabled={toggling || admission.askedReading} onClick={() => void toggle()}>
            {health.admissionPaused ? "Resume admission" : "Pause admission"}
          </Button>
        </div>
      )}
      {result && <p className="text-text-muted">{result}</p>}
      {quiescence === null ? (
        <p className="text-text-muted">Reading what is in flight…</p>
      ) : quiescence.blockers.length === 0 ? (
        <p className="text-green">Nothing is in flight. Safe to reload.</p>
      ) : (
        <ul>
          {quiescence.blockers.map((b, i) => (
            <li key={i}>
              {b.kind} {b.count} {b.detail}
            </li>
          ))}
        </ul>
      )}
    </Section>
  );
}
