// Which start-up screen fills the window, recomputed from state on every render.
import type { HomeProblem } from "../backend/home";
import type { CliInstallState, VersionInfo } from "./install-state";

export type StartStage = "backend" | "install";

export interface StartStageInput {
  homeChecked: boolean;
  tokenRead: boolean;
  homeProblem: boolean;
  provisioned: boolean | null;
}

/** The waiting card to show, or null. */
export function startStage({ homeChecked, tokenRead, homeProblem, provisioned }: StartStageInput): StartStage | null {
  if (!homeChecked || !tokenRead) return "backend";
  // A home problem is shown at once, without waiting for the install check.
  if (homeProblem) return null;
  if (provisioned === null) return "install";
  return null;
}

export interface GateInput {
  homeChecked: boolean;
  tokenRead: boolean;
  problem: HomeProblem | null;
  mode: "native" | "wsl" | null;
  provisioned: boolean | null;
  bundled: boolean;
  install: CliInstallState | null;
  upgradeDismissed: boolean;
}

export type Gate =
  | { screen: "stage"; stage: StartStage }
  | { screen: "bootstrap"; problem: HomeProblem }
  | { screen: "bootstrap"; problem: null; installed: false }
  | { screen: "upgrade"; installed: VersionInfo | null; bundled: VersionInfo | null }
  | { screen: "shell" }
  | { screen: "provision" }
  | { screen: "not-installed" };

export function chooseGate(input: GateInput): Gate {
  const { problem, mode, provisioned, install } = input;
  const stage = startStage({
    homeChecked: input.homeChecked,
    tokenRead: input.tokenRead,
    homeProblem: problem !== null,
    provisioned,
  });
  if (stage !== null) return { screen: "stage", stage };
  if (problem !== null) return { screen: "bootstrap", problem };
  // Under WSL the tool is installed inside the distribution, which only the bootstrap wizard does.
  if (provisioned !== true && mode === "wsl") return { screen: "bootstrap", problem: null, installed: false };
  if (provisioned === true) {
    if (install?.state === "stale" && !input.upgradeDismissed)
      return { screen: "upgrade", installed: install.installed, bundled: install.bundled };
    return { screen: "shell" };
  }
  return input.bundled ? { screen: "provision" } : { screen: "not-installed" };
}
