// The worker-run form model shared by the views that start worker runs.
import { err, ok, type Result } from "../../bridge/result";
import type { Project } from "../projects/client";
import { globalWorkingDir } from "../sequence/settings";
import { llmModelsByProvider, llmProviders } from "../catalogue/model-catalogue";

export const workerOrientations = ["implementer", "planner", "designer", "reviewer", "explorer"] as const;
export type WorkerOrientation = (typeof workerOrientations)[number];

export const workerProviders: readonly string[] = llmProviders;

/** Worker forms offer the short aliases for claude, not the catalogue's full list. */
export const claudeWorkerModels: readonly string[] = ["default", "opus", "sonnet", "haiku"];

export function modelsFor(provider: string): readonly string[] {
  if (provider === "claude") return claudeWorkerModels;
  return (llmModelsByProvider as Record<string, readonly string[]>)[provider] ?? ["default"];
}

export function compatibleModel(provider: string, model: string, models: readonly string[] = modelsFor(provider)): string {
  return models.includes(model) ? model : "default";
}

export interface WorkerRunForm {
  projectId: string;
  prompt: string;
  orientation: string;
  provider: string;
  model: string;
}

export const emptyWorkerRunForm: WorkerRunForm = { projectId: "", prompt: "", orientation: "implementer", provider: "claude", model: "default" };

export interface ValidatedWorkerRun {
  projectName: string;
  workingDir: string;
  projectId?: string;
  prompt: string;
  orientation: string;
  provider: string;
  model: string;
}

export interface WorkerRunDeps {
  globalWorkingDir: () => Promise<string>;
}

export async function validateWorkerRun(
  form: WorkerRunForm,
  projects: readonly Pick<Project, "id" | "name" | "root">[],
  models?: readonly string[],
  deps: WorkerRunDeps = { globalWorkingDir },
): Promise<Result<ValidatedWorkerRun, string>> {
  const prompt = form.prompt.trim();
  if (prompt === "") return err("Prompt is required.");
  const model = compatibleModel(form.provider, form.model, models ?? modelsFor(form.provider));
  const common = { prompt, orientation: form.orientation, provider: form.provider, model };
  if (form.projectId === "") return ok({ projectName: "global", workingDir: await deps.globalWorkingDir(), ...common });
  const project = projects.find((p) => p.id === form.projectId);
  if (!project) return err("Select a project.");
  return ok({ projectName: project.name, workingDir: project.root, projectId: project.id, ...common });
}

export interface WorkerRunPayload {
  project: { name: string; workingDir: string; id?: string };
  llm: { provider: string; model: string };
  agent: { orientation: string };
  prompt: string;
}

export function workerRunPayload(run: ValidatedWorkerRun): WorkerRunPayload {
  return {
    project: { name: run.projectName, workingDir: run.workingDir, ...(run.projectId !== undefined ? { id: run.projectId } : {}) },
    llm: { provider: run.provider, model: run.model },
    agent: { orientation: run.orientation },
    prompt: run.prompt,
  };
}

export const providerEnabledPrefix = "providerEnabled.";
export const providerEnabledKey = (provider: string): string => `${providerEnabledPrefix}${provider}`;

/** The harnesses the worker settings leave on; all of them when that leaves none. */
export function enabledProviders(values: Readonly<Record<string, unknown>>): string[] {
  const enabled = workerProviders.filter((p) => values[providerEnabledKey(p)] !== false);
  return enabled.length > 0 ? enabled : [...workerProviders];
}

/** The base list followed by every installed model not yet in it, in the report's order. */
export function extendModels(base: readonly string[], slugs: readonly string[]): string[] {
  const list = [...base];
  for (const slug of slugs) if (!list.includes(slug)) list.push(slug);
  return list;
}
