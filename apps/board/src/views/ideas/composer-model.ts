// Pure rules of the idea composer: the prompt, the branch, the target and
// the run input built from the selection.
import { isObject } from "../../bridge/guards";
import { failWith, ok, type Result } from "../../bridge/result";
import type { RunTarget } from "../../services/sequence/client";
import type { SequenceSpec } from "../../services/sequence/records";
import { shortId, type Idea } from "../../services/ideas/records";

export interface ProjectRoot {
  id: string;
  name: string;
  root: string;
}

export function ideaPlace(idea: Idea, projectNameById: ReadonlyMap<string, string>): string {
  if (idea.scope === "global") return "global";
  return (idea.projectId ? projectNameById.get(idea.projectId) : undefined) ?? "project";
}

export function ideaFacts(idea: Idea): string {
  const facts: string[] = [];
  if (idea.impact !== null) facts.push(`impact: ${idea.impact}`);
  if (idea.occurrences > 1) facts.push(`seen ${idea.occurrences}×`);
  facts.push(`created ${idea.createdAt.slice(0, 10)}`);
  return facts.join(" · ");
}

export function composePrompt(selected: readonly Idea[], projectNameById: ReadonlyMap<string, string>): string {
  if (selected.length === 0) return "";
  const blocks = selected.map(
    (idea, i) => `## ${i + 1}. ${idea.prompt}\n- project: ${ideaPlace(idea, projectNameById)} · kind: ${idea.kind}\n- ${ideaFacts(idea)}`,
  );
  return ["Work on the following idea(s):", blocks.join("\n\n"), "Acceptance: <fill in>\nNon-goals: <fill in>"].join("\n\n");
}

export function promptHeading(text: string): string {
  const lines = text.split(/\r?\n/).map((l) => l.trim());
  const line = lines.find((l) => l.startsWith("##")) ?? lines.find((l) => l !== "") ?? "";
  return (line.startsWith("#") ? line.replace(/^#+[\s\d]*\.?\s*/, "") : line).trim();
}

export const branchPrefix = (idea: Idea | undefined): "feat" | "chore" =>
  idea === undefined || idea.kind === "feature" ? "feat" : "chore";

export function branchNameFor(text: string, prefix: string): string {
  const slug = promptHeading(text)
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .split("-")
    .slice(0, 6)
    .join("-")
    .slice(0, 48)
    .replace(/-+$/, "");
  return `${prefix}/${slug === "" ? "idea" : slug}`;
}

export type DispatchTarget =
  | { kind: "none" }
  | { kind: "global" }
  | { kind: "project"; projectId: string; workingDir: string; label: string }
  | { kind: "mixed" };

export function dispatchTarget(selected: readonly Idea[], projects: readonly ProjectRoot[]): DispatchTarget {
  if (selected.length === 0) return { kind: "none" };
  if (selected.every((i) => i.scope === "global")) return { kind: "global" };
  const projectId = selected[0]?.projectId;
  const project = projects.find((p) => p.id === projectId);
  if (project && selected.every((i) => i.scope === "project" && i.projectId === project.id))
    return { kind: "project", projectId: project.id, workingDir: project.root, label: project.name };
  return { kind: "mixed" };
}

const rootKey = (path: string) => {
  const trimmed = path.trim();
  return trimmed.length > 1 && trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
};

export function findProjectByRoot<P extends ProjectRoot>(projects: readonly P[], directory: string): P | undefined {
  const key = rootKey(directory);
  return projects.find((p) => rootKey(p.root) === key);
}

export interface DispatchPlan {
  root: Exclude<RunTarget, null>;
  workingDir: string;
}

export function dispatchPlan(target: DispatchTarget, directory: string, projects: readonly ProjectRoot[]): Result<DispatchPlan> {
  if (target.kind === "project") return ok({ root: { project: target.projectId }, workingDir: target.workingDir });
  if (target.kind !== "global") return failWith("Dispatch needs one target, the selection spans multiple projects.");
  const dir = directory.trim();
  if (dir === "") return failWith("Global ideas need a directory to run in, choose one below.");
  if (!dir.startsWith("/")) return failWith("The dispatch directory must be an absolute path.");
  const project = findProjectByRoot(projects, dir);
  return ok({ root: project ? { project: project.id } : { workingDir: dir }, workingDir: dir });
}

export const fillableFields = ["ideaIds", "brief", "workingDir", "branchName", "baseBranch", "maxImplementAttempts", "providers"] as const;

const schemaOf = (spec: SequenceSpec) => (isObject(spec.inputJsonSchema) ? spec.inputJsonSchema : null);
const propertiesOf = (spec: SequenceSpec) => {
  const props = schemaOf(spec)?.properties;
  return isObject(props) ? props : null;
};

export const declares = (spec: SequenceSpec, field: string): boolean => {
  const props = propertiesOf(spec);
  return props !== null && Object.hasOwn(props, field);
};

/** The sequence takes a brief and requires nothing the composer cannot fill. */
export function offersBrief(spec: SequenceSpec): boolean {
  if (!declares(spec, "brief")) return false;
  const required = schemaOf(spec)?.required;
  const list = Array.isArray(required) ? required : [];
  return list.every((r) => typeof r === "string" && (fillableFields as readonly string[]).includes(r));
}

export function pickSequence(offered: readonly SequenceSpec[], chosen: string): SequenceSpec | null {
  return offered.find((s) => s.name === chosen) ?? offered.find((s) => s.name === "code-task") ?? offered[0] ?? null;
}

export function declaredOnly(spec: SequenceSpec, input: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(input).filter(([key]) => declares(spec, key)));
}

// Agents

export const agentRoles = ["plan", "implement", "selfReview", "review", "reflect"] as const;
export type AgentRole = (typeof agentRoles)[number];
export const roleLabels: Record<AgentRole, string> = {
  plan: "plan",
  implement: "implement",
  selfReview: "self-review",
  review: "review",
  reflect: "reflect",
};

export interface Agent {
  provider: string;
  model: string;
}

export interface AgentSelection {
  all: Agent;
  perRole: Partial<Record<AgentRole, Agent>>;
}

export const initialAgents: AgentSelection = { all: { provider: "claude", model: "default" }, perRole: {} };

export function fitAgents(selection: AgentSelection, available: readonly string[]): AgentSelection {
  const first = available[0];
  if (first === undefined) return selection;
  const fit = (agent: Agent): Agent => (available.includes(agent.provider) ? agent : { provider: first, model: "default" });
  const perRole: Partial<Record<AgentRole, Agent>> = {};
  for (const role of agentRoles) {
    const agent = selection.perRole[role];
    if (agent) perRole[role] = fit(agent);
  }
  return { all: fit(selection.all), perRole };
}

export function providersInput(selection: AgentSelection): Partial<Record<AgentRole, string>> | null {
  const out: Partial<Record<AgentRole, string>> = {};
  for (const role of agentRoles) {
    const agent = selection.perRole[role] ?? selection.all;
    const text = agent.model === "default" ? agent.provider : `${agent.provider}:${agent.model}`;
    if (text !== "claude") out[role] = text;
  }
  return Object.keys(out).length === 0 ? null : out;
}

export interface RunInputParts {
  ideaIds: string[];
  brief: string;
  workingDir: string;
  branchName: string;
  baseBranch: string;
  providers: Partial<Record<AgentRole, string>> | null;
}

export function runInput(spec: SequenceSpec, parts: RunInputParts): Record<string, unknown> {
  const input: Record<string, unknown> = {
    ideaIds: parts.ideaIds,
    brief: parts.brief,
    workingDir: parts.workingDir,
    branchName: parts.branchName,
    baseBranch: parts.baseBranch,
    maxImplementAttempts: 3,
  };
  if (parts.providers !== null) input.providers = parts.providers;
  return declaredOnly(spec, input);
}

export function dispatchSummary(
  count: number,
  plan: Result<DispatchPlan>,
  sequence: string | null,
  target: DispatchTarget,
  projects: readonly ProjectRoot[],
): string | null {
  if (count === 0) return null;
  if (!plan.ok) return plan.error.message;
  if (sequence === null) return null;
  if (target.kind === "project") return `Dispatch runs ${sequence} in ${target.label}.`;
  const project = findProjectByRoot(projects, plan.value.workingDir);
  return `Dispatch runs ${sequence} in ${plan.value.workingDir}. ${project ? `The run carries project ${project.name}.` : "The run will carry no project."}`;
}

// Origin and notes

const sourceNames: Record<string, string> = { sequence_run: "sequence run", dispatch_job: "dispatch job" };
export const originSource = (idea: Idea): string => sourceNames[idea.originKind ?? ""] ?? "unknown source";

export function attemptsLine(origin: Idea["origin"]): string {
  if (!origin) return "";
  const parts: string[] = [];
  if (typeof origin.implementAttempts === "number") parts.push(`implement ×${origin.implementAttempts}`);
  if (typeof origin.selfReviewAttempts === "number") parts.push(`self-review ×${origin.selfReviewAttempts}`);
  if (typeof origin.reviewAttempts === "number") parts.push(`review ×${origin.reviewAttempts}`);
  return parts.join(", ");
}

export interface IdeaNote {
  headline: string;
  text: string;
  pending: boolean;
}

export function ideaNotes(idea: Idea): IdeaNote[] {
  const notes: IdeaNote[] = [];
  if (idea.triageNote) {
    const proposed = idea.triageState === "resolution-proposed";
    const headline = proposed
      ? "Triage thinks this is already done"
      : idea.status === "dismissed" && idea.triageState === null
        ? "Closed by the verification sweep"
        : idea.status === "merged" && idea.mergedInto
          ? `Folded into ${shortId(idea.mergedInto)}`
          : "Triage looked at this";
    notes.push({ headline, text: idea.triageNote, pending: proposed });
  }
  if (idea.cullNote) {
    const open = idea.status === "open";
    notes.push({
      headline: open ? "The quality gate says this is not worth doing" : "Closed by the quality gate",
      text: idea.cullNote,
      pending: open,
    });
  }
  return notes;
}

/** The error toast of a bulk action; a gone idea is named as gone rather than counted as an ordinary failure. */
export function bulkFailureText(verb: string, total: number, failures: readonly { id: string; gone: boolean }[]): string {
  const head = `${verb} ${total - failures.length}/${total}; ${failures.length} failed.`;
  const gone = failures.filter((f) => f.gone).map((f) => shortId(f.id));
  if (gone.length === 0) return head;
  return `${head} ${gone.length === 1 ? "This idea no longer exists" : "These ideas no longer exist"}: ${gone.join(", ")}.`;
}
