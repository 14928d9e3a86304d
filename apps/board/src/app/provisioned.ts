import { useCallback, useRef, useState } from "react";
import { ok, type Result } from "../bridge/result";
import { forgetProgramMemos } from "../cli/host";
import { useRead } from "../utils/reads";
import { cliInstallState, hasBundledCliPayload, setupMarkerExists, type CliInstallState } from "./install-state";
import { markStartStep } from "../utils/start-marks";

export interface ProvisionedState {
  /** Null while the installation is being checked. */
  provisioned: boolean | null;
  bundled: boolean;
  install: CliInstallState | null;
  recheck: () => void;
  /** Checks the installation again once `before` has settled, either way. */
  recheckAfter: (before: Promise<unknown>) => void;
}

export interface InstallChecks {
  installState: () => Promise<CliInstallState>;
  markerExists: () => Promise<boolean>;
  bundledPayload: () => Promise<boolean>;
}

const defaultChecks: InstallChecks = { installState: cliInstallState, markerExists: setupMarkerExists, bundledPayload: hasBundledCliPayload };

interface InstallCheck {
  provisioned: boolean;
  bundled: boolean;
  install: CliInstallState | null;
}

export function useProvisioned(checks: InstallChecks = defaultChecks): ProvisionedState {
  const checkedBefore = useRef(false);
  // Re-checks asked for that wait for something to settle first.
  const [waiting, setWaiting] = useState(0);

  // One check at a time, a re-check asked during one runs after it: an older
  // answer ("missing") never lands over a newer one ("current").
  const check = useRead(async (): Promise<Result<InstallCheck>> => {
    // After an install, provisioning or bootstrap the runner's remembered
    // home and program paths may be stale; the first check has nothing to forget.
    if (checkedBefore.current) forgetProgramMemos();
    checkedBefore.current = true;
    const bundled = checks.bundledPayload().catch(() => false);
    try {
      const install = await checks.installState();
      markStartStep("install-checked");
      return ok({ install, provisioned: install.state !== "missing", bundled: await bundled });
    } catch {
      return ok({ install: null, provisioned: await checks.markerExists(), bundled: await bundled });
    }
  });
  const { ask } = check;

  const recheckAfter = useCallback(
    (before: Promise<unknown>) => {
      setWaiting((n) => n + 1);
      const again = () => {
        setWaiting((n) => n - 1);
        void ask();
      };
      before.then(again, again);
    },
    [ask],
  );
  const recheck = useCallback(() => void ask(), [ask]);

  const checking = waiting > 0 || check.askedReading || check.value === null;
  return {
    provisioned: checking ? null : check.value!.provisioned,
    bundled: check.last?.bundled ?? false,
    install: check.last?.install ?? null,
    recheck,
    recheckAfter,
  };
}
