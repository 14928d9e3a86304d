// Upgrading the installed tool with the one the board carries.
import { errorMessage } from "../../bridge/result";
import { isProblem, parseSetupQuestions, parseSetupReport, problemOutcomeText, questionLabel, type Answers, type SetupQuestions } from "../provision/model";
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
 * from setup's report, not from the exit alone: a run that says nothing
 * about what it did, or whose report is unreadable, is not an upgrade.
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
  const report = parseSetupReport(reply);
  if (!report.ok) return { ok: false, stage: "installing", message: report.error.message };
  const problems = report.value.items.filter(isProblem);
  if (problems.length > 0) {
    const listed = problems.map((i) => `${questionLabel(questions, i.id)}: ${i.detail ?? problemOutcomeText[i.outcome] ?? i.outcome}`);
    return { ok: false, stage: "installing", message: `setup reported problems: ${listed.join("; ")}` };
  }
  return { ok: true };
}
