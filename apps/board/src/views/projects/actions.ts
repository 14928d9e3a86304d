// Saving an edited project: the names first, then each verification setting,
// stopping at the first failure.
import type { Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import {
  projectInstallCommand,
  projectSensitivePaths,
  projectUpdate,
  projectVerification,
  type Project,
} from "../../services/projects/client";
import { updateDraft, verificationChanges, type ProjectChanges, type ProjectForm, type VerificationDraft } from "./model";

type StepRun = () => Promise<Result<unknown>>;

export type SaveOutcome =
  | { kind: "invalid"; message: string }
  | { kind: "saved" }
  /** `stored`: an earlier step was stored before this one failed. */
  | { kind: "failed"; message: string; stored: boolean };

export function changeSteps(id: string, changes: ProjectChanges, options?: CliRunOptions): StepRun[] {
  const steps: StepRun[] = [];
  const { verification, install, sensitive } = changes;
  if (verification !== null) steps.push(() => projectVerification(id, verification, options));
  if (install !== null) steps.push(() => projectInstallCommand(id, install, options));
  if (sensitive !== null) steps.push(() => projectSensitivePaths(id, sensitive, options));
  return steps;
}

async function runSteps(steps: readonly StepRun[]): Promise<SaveOutcome> {
  for (const [i, step] of steps.entries()) {
    const answer = await step();
    if (!answer.ok) return { kind: "failed", message: answer.error.message, stored: i > 0 };
  }
  return { kind: "saved" };
}

/** `applyProjectChanges`: verification, then install command, then sensitive paths. */
export const applyProjectChanges = (id: string, changes: ProjectChanges, options?: CliRunOptions) => runSteps(changeSteps(id, changes, options));

export async function saveProjectEdit(
  project: Project,
  form: ProjectForm,
  verification: VerificationDraft,
  options?: CliRunOptions,
): Promise<SaveOutcome> {
  const computed = verificationChanges(project, verification);
  if (!computed.ok) return { kind: "invalid", message: computed.error };
  const draft = updateDraft(project, form);
  return runSteps([() => projectUpdate(project.id, draft, options), ...changeSteps(project.id, computed.changes, options)]);
}
