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
import { isEmptyDraft, updateDraft, verificationChanges, type ProjectChanges, type ProjectForm, type VerificationDraft } from "./model";

type StepRun = () => Promise<Result<unknown>>;

export type SaveOutcome =
  | { kind: "invalid"; message: string }
  | { kind: "saved" }
  | { kind: "failed"; message: string }
  /** An earlier step was stored before a later one failed. */
  | { kind: "partly"; message: string };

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
    if (answer.ok) continue;
    if (i === 0) return { kind: "failed", message: answer.error.message };
    return { kind: "partly", message: `Project partly updated, the earlier changes were saved: ${answer.error.message}` };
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
  const steps: StepRun[] = [];
  if (!isEmptyDraft(draft)) steps.push(() => projectUpdate(project.id, draft, options));
  steps.push(...changeSteps(project.id, computed.changes, options));
  return runSteps(steps);
}
