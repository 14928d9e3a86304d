import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorMessage, failWith, ok } from "../../bridge/result";
import type { HomeProblem } from "../../backend/home";
import { openSetupTerminal } from "../../cli/terminal";
import type { TelemetryClient } from "../../telemetry/client";
import { BackendUnreachableScreen } from "../BackendUnreachableScreen";
import { listenPayload, ProvisionWizard, useEventLog, type Listen, type ProvisionWizardDeps } from "../provision/ProvisionWizard";
import type { OpenTerminalAction } from "../provision/SetupResults";
import { setupCommands, type ProvisionOptions } from "../setup-commands";
import { classifyWslProbe, nextBootstrapStep, type BootstrapRecord, type BootstrapStep, type DistroCapabilities, type WslSituation } from "./machine";
import { bootstrapCommands, type BootstrapCommands } from "./native";
import { StepCard } from "./StepCard";
import { provisionInDistro, runStep, stepExecution, type StepExecution } from "./steps";
import { localGrantStore, type GrantStore } from "./sudo-grant";
import { useAction } from "../../utils/actions";

export interface WslBootstrapDeps extends BootstrapCommands {
  listen: Listen;
  provision: (options: ProvisionOptions) => Promise<string | null>;
  questions: () => Promise<string>;
  hasBundledCli: () => Promise<boolean>;
  openTerminalAction?: OpenTerminalAction;
  reporter?: TelemetryClient;
  grants: GrantStore;
}

export const defaultBootstrapDeps: WslBootstrapDeps = {
  ...bootstrapCommands,
  listen: listenPayload,
  provision: (options) => setupCommands.provision(options),
  questions: () => setupCommands.questions(),
  hasBundledCli: () => setupCommands.hasBundledCli(),
  openTerminalAction: (id, command) => openSetupTerminal(id, command),
  grants: localGrantStore(),
};

export interface WslBootstrapWizardProps {
  problem: HomeProblem | null;
  installed?: false | null;
  onBootstrapped: () => void;
  deps?: WslBootstrapDeps;
}

export function WslBootstrapWizard({ problem, installed = null, onBootstrapped, deps = defaultBootstrapDeps }: WslBootstrapWizardProps) {
  const [situation, setSituation] = useState<WslSituation | null>(null);
  const [record, setRecord] = useState<BootstrapRecord | null>(null);
  const [capabilities, setCapabilities] = useState<DistroCapabilities | null>(null);
  const [sudoSkipped, setSudoSkipped] = useState(false);
  const [shipped, setShipped] = useState<boolean | null>(null);
  const [provisionedHere, setProvisionedHere] = useState(false);
  const [log, clearLog] = useEventLog(deps.listen, "wsl-bootstrap://log");
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const refresh = useCallback(async () => {
    const d = depsRef.current;
    const [probe, stored] = await Promise.all([d.probe(), d.readRecord()]);
    const next = classifyWslProbe(probe);
    setSituation(next);
    setRecord(stored);
    if (next.kind !== "ready") {
      setCapabilities(null);
      return;
    }
    try {
      setCapabilities(await d.probeCapabilities(next.distro));
    } catch (e) {
      console.warn("board: could not probe the distro capabilities", e);
      setCapabilities(null);
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  useEffect(() => {
    depsRef.current.hasBundledCli().then(setShipped, (e: unknown) => {
      console.warn("board: could not check for a bundled CLI payload", e);
      setShipped(false);
    });
  }, []);

  const installedFlag = provisionedHere ? null : installed !== null ? installed : problem?.kind === "homeMissing" ? false : null;
  const step: BootstrapStep | null = situation === null ? null : nextBootstrapStep(record, situation, capabilities, installedFlag);
  const effective: BootstrapStep | null =
    step?.kind === "authorize" && sudoSkipped ? { kind: "provision", distro: step.distro } : step;
  const provisionDistro =
    effective?.kind === "provision" ? effective.distro : situation?.kind === "ready" ? situation.distro : undefined;

  // One step at a time: after it the wizard stays busy until the machine's re-check lands, so the
  // finished step is never offered again meanwhile. A refused step (a second start while one runs
  // answers an error) shows its text.
  const stepAction = useAction(
    async (execution: StepExecution) => {
      clearLog();
      const outcome = await runStep(execution, depsRef.current, depsRef.current.grants, depsRef.current.reporter);
      return outcome.ok ? ok(undefined) : failWith(outcome.message);
    },
    { onSuccess: () => refresh(), onFailure: () => void refresh() },
  );
  const busy = stepAction.busy;
  const error = stepAction.state.kind === "failed" ? stepAction.state.message : null;

  const advance = () => {
    if (effective === null) return;
    const execution = stepExecution(effective, depsRef.current);
    if (execution !== null) void stepAction.run(execution);
  };

  const recheck = () => {
    stepAction.reset();
    void refresh();
  };

  const restart = () => {
    depsRef.current.restart().catch((e: unknown) => console.warn("board: could not relaunch", errorMessage(e)));
  };

  const embedded = useMemo<ProvisionWizardDeps>(() => {
    const d = deps;
    return {
      listen: d.listen,
      questions: d.questions,
      ...(d.reporter ? { reporter: d.reporter } : {}),
      ...(d.openTerminalAction ? { openTerminalAction: d.openTerminalAction } : {}),
      provision: (options) => provisionInDistro(options, provisionDistro, d, d.grants, () => setProvisionedHere(true)),
    };
  }, [deps, provisionDistro]);

  if (situation === null || effective === null) return null;
  if (effective.kind === "done" && !provisionedHere && problem !== null)
    return <BackendUnreachableScreen problem={problem} {...(deps.reporter ? { reporter: deps.reporter } : {})} />;
  if (effective.kind === "provision" || (effective.kind === "done" && !provisionedHere)) {
    if (shipped === null) return null;
    if (shipped)
      return (
        <ProvisionWizard
          deps={embedded}
          onProvisioned={() => {
            onBootstrapped();
            void refresh();
          }}
        />
      );
  }
  return (
    <StepCard
      state={situation}
      step={effective}
      busy={busy}
      log={log}
      error={error}
      onAdvance={advance}
      onRecheck={recheck}
      onSkip={() => {
        stepAction.reset();
        setSudoSkipped(true);
      }}
      sudoSkipped={sudoSkipped}
      onRestart={restart}
    />
  );
}

