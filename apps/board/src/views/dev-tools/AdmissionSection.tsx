import { RefreshCw } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { AdmissionResult } from "../../services/dev-tools/client";
import type { Quiescence } from "../../services/quiescence/client";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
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
  // One read at a time, so an older answer never lands over a newer one.
  const admission = useRead(async (): Promise<Result<AdmissionRead>> => {
    const [h, q] = await Promise.all([ops.health(), ops.quiescence()]);
    if (!h.ok) console.error("[board] dev tools: dispatch health read failed", h.error);
    return ok({ health: h.ok ? h.value : null, quiescence: q });
  });
  const health = admission.value?.health ?? null;
  const quiescence = admission.value?.quiescence ?? null;

  // The answer is said as it came; the button then waits for the read after it.
  const toggling = useAction(async (verb: "pause" | "resume") => ok(toggleResultText(await (verb === "resume" ? ops.resume() : ops.pause()))), {
    onSuccess: () => admission.ask(),
  });
  const result = toggling.state.kind === "running" ? (toggling.state.answered?.answer ?? null) : toggling.state.kind === "settled" ? toggling.state.answer : null;
  const toggle = () => {
    // Not over an answer older than the last toggle.
    if (!health || health.admissionPaused === undefined || admission.askedReading) return;
    void toggling.run(health.admissionPaused ? "resume" : "pause");
  };

  return (
    <Section
      title="Dispatch admission"
      description="Stop claiming queued jobs, finish what is in flight, then reload. The pause has no expiry and survives a daemon restart."
      actions={
        <Button size="sm" icon={RefreshCw} busy={admission.askedReading && !toggling.busy} onClick={() => void admission.ask()}>
          Refresh
        </Button>
      }
    >
      <p>{admissionText(health)}</p>
      {health?.admissionPaused !== undefined && (
        <div>
          <Button variant="accent" tone="accent" busy={toggling.busy} disabled={toggling.busy || admission.askedReading} onClick={toggle}>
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
