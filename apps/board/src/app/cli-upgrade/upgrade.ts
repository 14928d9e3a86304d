// Upgrading the installed tool with the one the board carries.
import { errorMessage } from "../../bridge/result";
import { parseSetupQuestions, type Answers } from "../provision/model";
import type { SetupCommands } from "../setup-commands";

export type UpgradeOutcome = { ok: true } | { ok: false; stage: "installing" | "restarting"; message: string };

/** Answers that would move the install's database or model host; an upgrade keeps them. */
export const keptTargetIds: readonly string[] = ["db.target", "db.url", "db.runtime", "ollama.target", "ollama.host"];

export type UpgradeDeps = Pick<SetupCommands, "questions" | "provision">;

const failure = (message: string): UpgradeOutcome => ({
  ok: false,
  stage: /restart/i.test(message) ? "restarting" : "installing",
  message,
});

/**
 * Reinstalls with every question answered for an upgrade. A run that resolves
 * is the upgrade done: setup's report is not examined, and the owner's
 * re-check of the installation replaces the screen.
 */
export async function upgradeAnswers(deps: UpgradeDeps): Promise<UpgradeOutcome> {
  try {
    const catalog = parseSetupQuestions(await deps.questions());
    if (!catalog.ok) return { ok: false, stage: "installing", message: catalog.error.message };
    const answers: Answers = {};
    for (const q of catalog.value.questions) {
      if (keptTargetIds.includes(q.id)) continue;
      answers[q.id] = q.kind === "confirm" ? false : q.default;
    }
    await deps.provision({ answers, restartServices: true, keepTargets: true });
  } catch (error) {
    return failure(errorMessage(error));
  }
  return { ok: true };
}
