// Where a new run is rooted and which project a folder belongs to, and the
// checks its input passes before anything runs.
import { parseJson } from "../../bridge/json";
import { err, failWith, ok, type Result } from "../../bridge/result";
import { argumentTooLong } from "../argument-limit";
import type { RunTarget } from "./client";
import { hasNoEntryStep, type SequenceSpec } from "./records";

export interface RunRootFields {
  project: string;
  workingDir: string;
}

export function resolveRunRoot(spec: SequenceSpec, fields: RunRootFields): Result<RunTarget> {
  const project = fields.project.trim();
  if (project !== "") return ok({ project });
  const dir = fields.workingDir.trim();
  if (dir !== "") {
    return dir.startsWith("/") ? ok({ workingDir: dir }) : failWith(`The run directory must be an absolute path (got ${dir}).`);
  }
  if (hasNoEntryStep(spec))
    return failWith(`${spec.name} names no step "${spec.entry}" to start at. Pick a project or a directory to root it in.`);
  return ok(null);
}

export function inferProjectId(projects: readonly { id: string; root?: string | null }[], fields: RunRootFields): string | null {
  const project = fields.project.trim();
  if (project !== "") return project;
  const dir = fields.workingDir.trim().replace(/\/+$/, "");
  if (dir === "") return null;
  let best: { id: string; length: number } | null = null;
  for (const p of projects) {
    const root = p.root;
    if (typeof root !== "string" || root === "") continue;
    if (root !== dir && !dir.startsWith(`${root}/`)) continue;
    if (best === null || root.length > best.length) best = { id: p.id, length: root.length };
  }
  return best?.id ?? null;
}

export function parseJsonInput(text: string): Result<unknown> {
  const parsed = parseJson(text);
  return parsed.ok ? parsed : err(new Error(`The input is not valid JSON: ${parsed.error.message}`));
}

/** The run input travels as one program argument; one too long for it is refused before the run starts. */
export function runInputRefusal(input: unknown, title: string): string | null {
  return argumentTooLong("The run input", JSON.stringify(input) ?? "null") ?? argumentTooLong("The title", title);
}
