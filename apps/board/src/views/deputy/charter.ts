// The charter form: a preset with minimal overrides, and the flags it gives.
import {
  charterPresets,
  defaultCharterPreset,
  isCharterPreset,
  mergePolicies,
  newRunPolicies,
  notifyPolicies,
  planPolicies,
  retryPolicies,
  sendBackPolicies,
  type Charter,
  type CharterPresetName,
  type DeputyInstance,
} from "../../services/deputy/records";

type Budget = Charter["budget"];
export type CharterOverrides = Partial<Omit<Charter, "budget">> & { budget?: Partial<Budget> };

export interface CharterForm {
  preset: CharterPresetName;
  overrides: CharterOverrides;
  allowProd: boolean;
}

export type PolicyField = "plans" | "merges" | "sendBacks" | "retries" | "newRuns" | "deploy" | "notify";
export type BudgetField = keyof Budget;

export const CHARTER_POLICY_FIELDS: readonly { field: PolicyField; label: string; flag: string; options: readonly string[] }[] = [
  { field: "plans", label: "Plans", flag: "--plans", options: planPolicies },
  { field: "merges", label: "Merges", flag: "--merges", options: mergePolicies },
  { field: "sendBacks", label: "Send-backs", flag: "--send-backs", options: sendBackPolicies },
  { field: "retries", label: "Retries", flag: "--retries", options: retryPolicies },
  { field: "newRuns", label: "New runs", flag: "--new-runs", options: newRunPolicies },
  // Production deploys only through the allow-production check box.
  { field: "deploy", label: "Deploy", flag: "--deploy", options: ["none", "local"] },
  { field: "notify", label: "Notify", flag: "--notify", options: notifyPolicies },
];

export const CHARTER_BUDGET_FLAGS: readonly { field: BudgetField; flag: string }[] = [
  { field: "spendCeilingUsd", flag: "--spend-ceiling-usd" },
  { field: "maxOpenRuns", flag: "--max-open-runs" },
  { field: "deadline", flag: "--deadline" },
];

export const INSTRUCTIONS_MAX_CHARS = 4000;

export function freshCharterForm(preset: CharterPresetName = defaultCharterPreset): CharterForm {
  return { preset, overrides: {}, allowProd: false };
}

export function effectiveCharter(form: CharterForm): Charter {
  const base = charterPresets[form.preset];
  const { budget, ...rest } = form.overrides;
  const charter: Charter = { ...base, ...rest, budget: { ...base.budget, ...budget } };
  if (form.allowProd) charter.deploy = "local+prod";
  return charter;
}

const without = <T extends object, K extends keyof T>(obj: T, key: K): T => {
  const copy = { ...obj };
  delete copy[key];
  return copy;
};

export function setPreset(name: string): CharterForm | null {
  return isCharterPreset(name) ? freshCharterForm(name) : null;
}

export function setPolicy(form: CharterForm, field: PolicyField, value: string): CharterForm {
  const spec = CHARTER_POLICY_FIELDS.find((f) => f.field === field);
  if (!spec || !spec.options.includes(value)) return form;
  const overrides = value === charterPresets[form.preset][field] ? without(form.overrides, field) : { ...form.overrides, [field]: value };
  return { ...form, overrides };
}

/** A whole number above 0, or the form unchanged. */
export function setSendBackLimit(form: CharterForm, text: string): CharterForm {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return form;
  const n = Number(trimmed);
  if (!Number.isSafeInteger(n) || n < 1) return form;
  const overrides = n === charterPresets[form.preset].sendBackLimit ? without(form.overrides, "sendBackLimit") : { ...form.overrides, sendBackLimit: n };
  return { ...form, overrides };
}

export function setBudget(form: CharterForm, field: BudgetField, text: string): CharterForm {
  const trimmed = text.trim();
  let value: number | string | null;
  if (trimmed === "") value = null;
  else if (field === "deadline") value = trimmed;
  else {
    const n = Number(trimmed);
    if (!Number.isFinite(n)) return form;
    value = n;
  }
  const budget: Partial<Budget> = { ...form.overrides.budget };
  if (value === charterPresets[form.preset].budget[field]) delete budget[field];
  else (budget as Record<string, unknown>)[field] = value;
  const overrides = Object.keys(budget).length === 0 ? without(form.overrides, "budget") : { ...form.overrides, budget };
  return { ...form, overrides };
}

export function setDecisionLlm(form: CharterForm, provider: string, modelText: string): CharterForm {
  const model = modelText.trim() === "" ? "default" : modelText.trim();
  const base = charterPresets[form.preset].decisionLlm;
  const overrides =
    provider === base.provider && model === base.model ? without(form.overrides, "decisionLlm") : { ...form.overrides, decisionLlm: { provider, model } };
  return { ...form, overrides };
}

export function setAllowProd(form: CharterForm, allowProd: boolean): CharterForm {
  return { ...form, allowProd };
}

export function overridden(form: CharterForm, field: PolicyField | BudgetField | "sendBackLimit" | "decisionLlm"): boolean {
  if (field === "deploy" && form.allowProd) return true;
  if (field === "spendCeilingUsd" || field === "maxOpenRuns" || field === "deadline") return Object.hasOwn(form.overrides.budget ?? {}, field);
  return Object.hasOwn(form.overrides, field);
}

export function charterOverrideArgs(overrides: CharterOverrides): string[] {
  const args: string[] = [];
  for (const { field, flag } of CHARTER_POLICY_FIELDS) {
    const value = overrides[field];
    if (value !== undefined) args.push(flag, value);
  }
  if (overrides.sendBackLimit !== undefined) args.push("--send-back-limit", String(overrides.sendBackLimit));
  for (const { field, flag } of CHARTER_BUDGET_FLAGS) {
    if (!overrides.budget || !Object.hasOwn(overrides.budget, field)) continue;
    const value = overrides.budget[field];
    args.push(flag, value === null || value === undefined ? "none" : String(value));
  }
  if (overrides.decisionLlm) args.push("--decision-llm", `${overrides.decisionLlm.provider}:${overrides.decisionLlm.model}`);
  return args;
}

export function charterStartArgs(form: CharterForm): string[] {
  const overrides = form.allowProd ? without(form.overrides, "deploy") : form.overrides;
  const args = ["--preset", form.preset, ...charterOverrideArgs(overrides)];
  if (form.allowProd) args.push("--deploy", "local+prod");
  return args;
}

/** What `charter` changes on top of `base`. */
export function charterDiff(base: Charter, charter: Charter): CharterOverrides {
  const diff: CharterOverrides = {};
  for (const { field } of CHARTER_POLICY_FIELDS) if (base[field] !== charter[field]) (diff as Record<string, unknown>)[field] = charter[field];
  if (base.sendBackLimit !== charter.sendBackLimit) diff.sendBackLimit = charter.sendBackLimit;
  const budget: Partial<Budget> = {};
  for (const { field } of CHARTER_BUDGET_FLAGS) if (base.budget[field] !== charter.budget[field]) (budget as Record<string, unknown>)[field] = charter.budget[field];
  if (Object.keys(budget).length > 0) diff.budget = budget;
  if (base.decisionLlm.provider !== charter.decisionLlm.provider || base.decisionLlm.model !== charter.decisionLlm.model) diff.decisionLlm = { ...charter.decisionLlm };
  return diff;
}

export function charterFormOf(instance: Pick<DeputyInstance, "preset" | "charter">): CharterForm {
  const preset = instance.preset && isCharterPreset(instance.preset) ? instance.preset : defaultCharterPreset;
  const allowProd = instance.charter.deploy === "local+prod";
  const base = charterPresets[preset];
  const charter = allowProd ? { ...instance.charter, deploy: base.deploy } : instance.charter;
  return { preset, overrides: charterDiff(base, charter), allowProd };
}

export function charterEditArgs(instance: Pick<DeputyInstance, "preset" | "charter">, form: CharterForm): string[] {
  if (form.preset !== instance.preset) return charterStartArgs(form);
  return charterOverrideArgs(charterDiff(instance.charter, effectiveCharter(form)));
}

export type ProjectsState = { kind: "loading" } | { kind: "ready"; projects: { slug: string; name: string }[] } | { kind: "error"; message: string };

export interface StartFormState {
  picked: string | null;
  projects: ProjectsState;
  project: string;
  goal: string;
  instructions: string;
  charter: CharterForm;
  error: string | null;
}

export type StartFormAction =
  | { type: "pick-context"; contextId: string }
  | { type: "projects-loading" }
  | { type: "projects-loaded"; projects: { slug: string; name: string }[] }
  | { type: "projects-failed"; message: string }
  | { type: "set-project"; slug: string }
  | { type: "set-goal"; goal: string }
  | { type: "set-instructions"; text: string }
  | { type: "set-charter"; change: (charter: CharterForm) => CharterForm }
  /** What the last submit found wrong, or null for nothing. */
  | { type: "checked"; error: string | null };

export const initialStartForm: StartFormState = {
  picked: null,
  projects: { kind: "loading" },
  project: "",
  goal: "",
  instructions: "",
  charter: freshCharterForm(),
  error: null,
};

export function startFormReducer(state: StartFormState, action: StartFormAction): StartFormState {
  switch (action.type) {
    case "pick-context":
      return { ...state, picked: action.contextId };
    case "projects-loading":
      return { ...state, projects: { kind: "loading" } };
    case "projects-loaded": {
      const kept = action.projects.some((p) => p.slug === state.project) ? state.project : (action.projects[0]?.slug ?? "");
      return { ...state, projects: { kind: "ready", projects: action.projects }, project: kept };
    }
    case "projects-failed":
      return { ...state, projects: { kind: "error", message: action.message }, project: "" };
    case "set-project":
      return { ...state, project: action.slug };
    case "set-goal":
      return { ...state, goal: action.goal };
    case "set-instructions":
      return { ...state, instructions: action.text.slice(0, INSTRUCTIONS_MAX_CHARS) };
    case "set-charter":
      return { ...state, charter: action.change(state.charter) };
    case "checked":
      return { ...state, error: action.error };
  }
}

/** Why the start form cannot be sent, or null. */
export function validateStart(state: Pick<StartFormState, "projects" | "project" | "goal" | "instructions">): string | null {
  if (state.projects.kind === "loading") return "Projects are still loading.";
  if (state.projects.kind === "error" || state.project === "") return "Pick a project.";
  if (state.goal.trim() === "") return "A goal is required.";
  // Refused before a run: the field caps typing, but a pasted value is checked here too.
  if (state.instructions.length > INSTRUCTIONS_MAX_CHARS) return `Instructions are limited to ${INSTRUCTIONS_MAX_CHARS} characters.`;
  return null;
}
