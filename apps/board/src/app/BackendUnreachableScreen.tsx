import { useEffect } from "react";
import { homeProblemText, type HomeProblem } from "../backend/home";
import type { TelemetryClient } from "../telemetry/client";
import { reportHomeProblem } from "../telemetry/reporters";
import { WelcomeCard, WelcomeLayout } from "./WelcomeLayout";

/** Reports the problem when it is first shown and whenever another one (or another reporter) arrives. */
export function useHomeProblemReport(problem: HomeProblem | null, reporter?: TelemetryClient): void {
  const key = problem === null ? null : JSON.stringify(problem);
  useEffect(() => {
    if (key === null) return;
    reportHomeProblem(JSON.parse(key) as HomeProblem, reporter ? { reporter } : {});
  }, [key, reporter]);
}

export function UnreachableCard({ problem }: { problem: HomeProblem }) {
  return (
    <WelcomeCard>
      <h2 className="text-base font-bold">Orlim cannot reach its Linux backend</h2>
      <p className="mt-2 text-sm text-text-muted">{homeProblemText(problem)}</p>
      {problem.kind === "homeMissing" && (
        <dl className="mt-3 grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 font-mono text-xs">
          <dt className="text-text-dim">distro</dt>
          <dd className="break-all">{problem.distro}</dd>
          <dt className="text-text-dim">inside it</dt>
          <dd className="break-all">{problem.linuxHome}</dd>
          <dt className="text-text-dim">from Windows</dt>
          <dd className="break-all">{problem.windowsHome}</dd>
        </dl>
      )}
      <p className="mt-4 text-xs text-text-dim">
        This is not the first-run screen. Orlim found a Windows host and went looking for a WSL2 distro to drive, which is how
        orlim runs on Windows: the backend, its daemons and its tmux sessions all live inside the distro, and this app is the
        console over them.
      </p>
    </WelcomeCard>
  );
}

export interface BackendUnreachableScreenProps {
  problem: HomeProblem | null;
  /** Replaces the application's telemetry client. */
  reporter?: TelemetryClient;
}

export function BackendUnreachableScreen({ problem, reporter }: BackendUnreachableScreenProps) {
  useHomeProblemReport(problem, reporter);
  if (problem === null) return null;
  return (
    <WelcomeLayout>
      <UnreachableCard problem={problem} />
    </WelcomeLayout>
  );
}
