import { useRef } from "react";
import type { CliResult } from "../../bridge/cli-result";
import type { Result } from "../../bridge/result";
import type { CliStreamEvent } from "../../cli/spawn";
import { dispatchHealth } from "../../daemons/dispatch";
import { dispatchPause, dispatchResume, installShipped, rebuildBinaries } from "../../services/dev-tools/client";
import { foremanRestart, type ForemanRestartResult } from "../../services/foreman/client";
import { readQuiescence } from "../../services/quiescence/client";
import { AdmissionSection, type AdmissionOperations } from "./AdmissionSection";
import { RebuildSection } from "./RebuildSection";
import { RestartSection } from "./RestartSection";
import { ShippedSection } from "./ShippedSection";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";
import { cx } from "../../ui/cx";

export interface DevToolsActions {
  pause: AdmissionOperations["pause"];
  resume: AdmissionOperations["resume"];
  installShipped: (dryRun: boolean) => Promise<CliResult>;
  rebuild: (onEvent: (event: CliStreamEvent) => void) => Promise<void>;
  restart: (service: string) => Promise<Result<ForemanRestartResult>>;
}

export interface DevToolsViewProps {
  readers?: Partial<Pick<AdmissionOperations, "health" | "quiescence">>;
  actions?: Partial<DevToolsActions>;
}

export function DevToolsView({ readers, actions }: DevToolsViewProps = {}) {
  const ops = useRef({
    health: dispatchHealth,
    quiescence: readQuiescence,
    pause: dispatchPause,
    resume: dispatchResume,
    installShipped,
    rebuild: rebuildBinaries,
    restart: (service: string) => foremanRestart(service),
    ...readers,
    ...actions,
  }).current;
  return (
    <div className={cx(pageClass, "overflow-auto")}>
      <PageHeader layout="flex-col items-start gap-1">
        <PageTitle>Dev Tools</PageTitle>
        <p className="text-text-muted">
          The reload gestures for a source checkout of orlim. This screen renders only on a dev build; a released app has no route to it.
        </p>
      </PageHeader>
      <AdmissionSection ops={ops} />
      <RestartSection restart={ops.restart} />
      <ShippedSection installShipped={ops.installShipped} />
      <RebuildSection rebuild={ops.rebuild} />
    </div>
  );
}
