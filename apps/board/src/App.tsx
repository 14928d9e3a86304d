import { useCallback, useEffect, useState } from "react";
import { useBackendHomeState } from "./app/backend-home-state";
import { CliUpgradeScreen } from "./app/cli-upgrade/CliUpgradeScreen";
import { useDaemonTokenRead } from "./app/daemon-token-read";
import { chooseGate } from "./app/gate";
import { MainShell } from "./app/MainShell";
import { NotInstalledScreen } from "./app/NotInstalledScreen";
import { useProvisioned } from "./app/provisioned";
import { ProvisionWizard } from "./app/provision/ProvisionWizard";
import { useGuideState } from "./app/guide/state";
import { initialViewId, readSidebarCollapsed, writeSidebarCollapsed } from "./app/shell-state";
import { StageScreen } from "./app/StageScreen";
import { WslBootstrapWizard } from "./app/wsl-bootstrap/WslBootstrapWizard";
import { useLeftoverSudoGrant } from "./app/wsl-bootstrap/leftover-grant";
import { prewarmCliHost } from "./cli/host";
import { sweepStagedInputs } from "./cli/run";
import { rereadDaemonToken } from "./daemons/token";
import { useDeepLinks } from "./deeplinks/routing";
import { setTelemetryCommand } from "./telemetry/client";
import { dismissToast, toastError, toastLifetimeMs } from "./ui/toast-store";
import { navigationStep } from "./views/navigation";
import type { NavigationIntent, NavigationTarget, ViewId } from "./views/types";

// A refused link is an error toast; links refused while it stands join it.
const deepLinkNotices = { error: toastError, dismiss: dismissToast, standsMs: toastLifetimeMs };

/**
 * The application root: it resolves the backend home, reads the daemon
 * token and checks the installation, shows the first start-up gate that
 * applies, and otherwise the main shell. The shell's own state lives here,
 * so a deep link that arrives behind a gate takes effect once the shell shows.
 */
export function App() {
  const home = useBackendHomeState();
  const tokenRead = useDaemonTokenRead();
  const install = useProvisioned();
  const [upgradeDismissed, setUpgradeDismissed] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const guide = useGuideState();
  const [activeViewId, setActiveViewId] = useState<ViewId>(() => initialViewId(guide.firstRun));
  const [pendingTarget, setPendingTarget] = useState<NavigationTarget | null>(null);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(readSidebarCollapsed);

  useEffect(() => {
    // Exchange files a crash left behind go once the home is known.
    void prewarmCliHost().then(sweepStagedInputs);
  }, []);
  useEffect(() => writeSidebarCollapsed(sidebarCollapsed), [sidebarCollapsed]);
  useEffect(() => setTelemetryCommand(activeViewId), [activeViewId]);

  const navigate = useCallback((view: ViewId, intent?: NavigationIntent) => {
    const next = navigationStep(view, intent);
    setActiveViewId(next.activeViewId);
    setPendingTarget(next.pendingTarget);
  }, []);
  const clearTarget = useCallback(() => setPendingTarget(null), []);
  const openUpdate = useCallback(() => setUpdateOpen(true), []);
  const openHelp = useCallback(() => setHelpOpen(true), []);
  const toggleSidebar = useCallback(() => setSidebarCollapsed((c) => !c), []);
  useDeepLinks(navigate, deepLinkNotices);

  const { recheck: recheckHome } = home;
  const { recheck: recheckInstall, recheckAfter } = install;
  const onBootstrapped = useCallback(() => {
    const resolved = recheckHome();
    recheckAfter(resolved);
    const reread = () => void rereadDaemonToken(null);
    resolved.then(reread, reread);
  }, [recheckHome, recheckAfter]);

  const gate = chooseGate({
    homeChecked: home.checked,
    tokenRead,
    problem: home.problem,
    mode: home.mode,
    provisioned: install.provisioned,
    bundled: install.bundled,
    install: install.install,
    upgradeDismissed,
  });

  useLeftoverSudoGrant(gate.screen === "shell");

  switch (gate.screen) {
    case "stage":
      return <StageScreen stage={gate.stage} />;
    case "bootstrap":
      return gate.problem === null ? (
        <WslBootstrapWizard problem={null} installed={false} onBootstrapped={onBootstrapped} />
      ) : (
        <WslBootstrapWizard problem={gate.problem} onBootstrapped={onBootstrapped} />
      );
    case "upgrade":
      return (
        <CliUpgradeScreen
          installed={gate.installed}
          bundled={gate.bundled}
          onUpgraded={recheckInstall}
          onDismiss={() => setUpgradeDismissed(true)}
        />
      );
    case "provision":
      return <ProvisionWizard onProvisioned={recheckInstall} />;
    case "not-installed":
      return <NotInstalledScreen onRecheck={recheckInstall} />;
    case "shell":
      return (
        <MainShell
          activeViewId={activeViewId}
          onSelectView={setActiveViewId}
          sidebarCollapsed={sidebarCollapsed}
          onToggleSidebar={toggleSidebar}
          navigate={navigate}
          pendingTarget={pendingTarget}
          clearTarget={clearTarget}
          openUpdate={openUpdate}
          onOpenHelp={openHelp}
          helpOpen={helpOpen}
          onCloseHelp={() => setHelpOpen(false)}
          updateOpen={updateOpen}
          onCloseUpdate={() => setUpdateOpen(false)}
          guide={guide}
        />
      );
  }
}
