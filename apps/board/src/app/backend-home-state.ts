import { useCallback, useEffect, useState } from "react";
import { currentBackendHome, refreshBackendHome, type BackendHome, type HomeProblem } from "../backend/home";
import type { Result } from "../bridge/result";
import { markStartStep } from "../utils/start-marks";

export interface BackendHomeState {
  problem: HomeProblem | null;
  mode: BackendHome["mode"] | null;
  /** True once the first resolution has settled, either way; never false again. */
  checked: boolean;
  /** Resolves the home anew; the old problem and mode stand until it settles. */
  recheck: () => Promise<Result<BackendHome, HomeProblem>>;
}

export function useBackendHomeState(): BackendHomeState {
  const [state, setState] = useState<Omit<BackendHomeState, "recheck">>({ problem: null, mode: null, checked: false });

  const follow = useCallback((resolution: Promise<Result<BackendHome, HomeProblem>>) => {
    resolution.then(
      (home) => {
        markStartStep("home-checked");
        setState({ problem: home.ok ? null : home.error, mode: home.ok ? home.value.mode : null, checked: true });
      },
      () => {
        markStartStep("home-checked");
        setState((s) => ({ ...s, checked: true }));
      },
    );
    return resolution;
  }, []);

  useEffect(() => {
    void follow(currentBackendHome()).catch(() => undefined);
  }, [follow]);

  const recheck = useCallback(() => follow(refreshBackendHome()), [follow]);
  return { ...state, recheck };
}
