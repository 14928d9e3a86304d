import { useCallback, useEffect, useRef, useState } from "react";
import { forgetProgramMemos } from "../cli/host";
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

export function useProvisioned(): ProvisionedState {
  const [provisioned, setProvisioned] = useState<boolean | null>(null);
  const [bundled, setBundled] = useState(false);
  const [install, setInstall] = useState<CliInstallState | null>(null);
  const checkedBefore = useRef(false);

  const recheckAfter = useCallback((before: Promise<unknown>) => {
    setProvisioned(null);
    const check = () => {
      // After an install, provisioning or bootstrap the runner's remembered
      // home and program paths may be stale; the first check has nothing to forget.
      if (checkedBefore.current) forgetProgramMemos();
      checkedBefore.current = true;
      cliInstallState().then(
        (state) => {
          markStartStep("install-checked");
          setInstall(state);
          setProvisioned(state.state !== "missing");
        },
        async () => {
          setInstall(null);
          setProvisioned(await setupMarkerExists());
        },
      );
      hasBundledCliPayload().then(setBundled, () => setBundled(false));
    };
    before.then(check, check);
  }, []);

  const recheck = useCallback(() => recheckAfter(Promise.resolve()), [recheckAfter]);

  useEffect(() => {
    recheck();
  }, [recheck]);

  return { provisioned, bundled, install, recheck, recheckAfter };
}
