import { useState } from "react";
import type { Result } from "../../bridge/result";
import type { ForemanRestartResult } from "../../services/foreman/client";
import { supervisorStalePill } from "../../services/foreman/pills";
import { useForemanStatus } from "../../services/foreman/status";
import { ok } from "../../bridge/result";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
import { outcomeText, restartStaleServices, staleHint, staleServices, type RestartOutcome } from "./model";
import { Section, toneText } from "./Section";

interface RestartRun {
  services: string[];
  outcomes: RestartOutcome[];
  running: boolean;
}

export function RestartSection({ restart }: { restart: (service: string) => Promise<Result<ForemanRestartResult>> }) {
  const { status, refresh, setActionInFlight } = useForemanStatus();
  const [run, setRun] = useState<RestartRun | null>(null);
  const stale = staleServices(status);
  const hint = staleHint(status);
  const restarting = useAction(async (services: string[]) => {
    setRun({ services, outcomes: [], running: true });
    setActionInFlight(true);
    try {
      await restartStaleServices(services, restart, (outcome) => setRun((r) => (r ? { ...r, outcomes: [...r.outcomes, outcome] } : r)));
      await refresh();
    } finally {
      setRun((r) => (r ? { ...r, running: false } : r));
      setActionInFlight(false);
    }
    return ok(undefined);
  });
  const running = restarting.busy;
  const supervisorStale = status.kind === "ready" && supervisorStalePill(status.report.supervisor) !== null;

  const start = () => void restarting.run([...stale]);

  return (
    <Section
      title="Restart stale services"
      description="Restart each service foreman reports running code that has since changed on disk, one at a time, without --force: a service whose workers are mid-job is queued until they finish rather than killed."
    >
      <div className="flex items-center gap-3">
        <Button variant="accent" tone="accent" disabled={running || hint !== null} onClick={start}>
          {running ? "Restarting…" : "Restart stale"}
        </Button>
        {hint && <span className="text-text-muted">{hint}</span>}
      </div>
      {run === null ? (
        <ul>
          {stale.map((s) => (
            <li key={s}>
              {s} <span className="text-yellow">stale</span>
            </li>
          ))}
        </ul>
      ) : (
        <div>
          {!run.running && <h3 className="text-text-muted">Last run</h3>}
          <ul>
            {run.services.map((s) => {
              const { text, tone } = outcomeText(run.outcomes.find((o) => o.service === s));
              return (
                <li key={s}>
                  {s} <span className={toneText[tone]}>{text}</span>
                </li>
              );
            })}
          </ul>
        </div>
      )}
      {supervisorStale && (
        <p className="text-yellow">
          The supervisor (foreman watch) is also running stale code. This button does not restart it: restarting the supervisor can restart
          every service it launched. Use Restart on the Foreman view's supervisor pill, or run orlim supervisor restart.
        </p>
      )}
    </Section>
  );
}
