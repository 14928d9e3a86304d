// Upgrading the installed tool with the one the board carries.
import { errorMessage } from "../../bridge/result";
import { parseSetupQuestions, parseSetupReport, readSetupReport, type Answers, type SetupQuestions } from "../provision/model";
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
 * Reinstalls with every question answered for an upgrade. Success is read
 * from setup's report as the provision wizard's results card reads it: a run
 * whose report is unreadable, or that names a component it did not install,
 * is not an upgrade; one that only lists components with no install route
 * here is.
 */
export async function upgradeAnswers(deps: UpgradeDeps): Promise<UpgradeOutcome> {
  let reply: string | null;
  let questions: SetupQuestions;
  try {
    const catalog = parseSetupQuestions(await deps.questions());
    if (!catalog.ok) return { ok: false, stage: "installing", message: catalog.error.message };
    questions = catalog.value;
    const answers: Answers = {};
    for (const q of catalog.value.questions) {
      if (keptTargetIds.includes(q.id)) continue;
      answers[q.id] = q.kind === "confirm" ? false : q.default;
    }
    reply = await deps.provision({ answers, restartServices: true, keepTargets: true });
  } catch (error) {
    return failure(errorMessage(error));
  }
  const reading = readSetupReport(questions, parseSetupReport(reply));
  if (reading.unread !== null) return { ok: false, stage: "installing", message: reading.unread };
  if (reading.failed) {
    const listed = reading.problems.filter((p) => p.applies).map((p) => `${p.label}: ${p.text}`);
    return { ok: false, stage: "installing", message: `setup reported problems: ${listed.join("; ")}` };
  }
  return { ok: true };
}
