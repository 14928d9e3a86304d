// The directive files a worker received, as `orlim-directives received` reports them.
import { hasStrings, isObject } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { cliRunner } from "../runner";

export const directiveLayers = ["library-global", "library-project", "global", "project", "nested"] as const;
export type DirectiveLayerName = (typeof directiveLayers)[number];
const directiveProviders: readonly unknown[] = ["claude", "codex", "copilot", "cursor"];
const deliveries: readonly unknown[] = ["native", "seeded", "partial", "artifact-only"];

export interface DirectiveFile {
  path: string;
  content: string;
  delivery: "native" | "seeded" | "partial" | "artifact-only";
}

export interface DirectiveLayer {
  layer: DirectiveLayerName;
  files: DirectiveFile[];
  error?: string;
}

export interface DirectiveSnapshot {
  version: 1;
  provider: "claude" | "codex" | "copilot" | "cursor";
  root: string;
  home: string;
  error?: string;
  layers?: DirectiveLayer[];
  claudeAppend?: { maxChars: number; originalChars: number; truncated: boolean };
  [member: string]: unknown;
}

const isDirectiveFile = (v: unknown): v is DirectiveFile =>
  hasStrings(v, "path", "content") && deliveries.includes(v.delivery);

function isLayerList(value: unknown): value is DirectiveLayer[] {
  if (!Array.isArray(value)) return false;
  let last = -1;
  for (const layer of value) {
    if (!isObject(layer)) return false;
    const position = directiveLayers.indexOf(layer.layer as DirectiveLayerName);
    if (position <= last) return false;
    last = position;
    if (!Array.isArray(layer.files) || !layer.files.every(isDirectiveFile)) return false;
    if (layer.error !== undefined && typeof layer.error !== "string") return false;
  }
  return true;
}

function isClaudeAppend(v: unknown): boolean {
  if (!isObject(v)) return false;
  const { maxChars, originalChars, truncated } = v;
  return (
    Number.isInteger(maxChars) &&
    (maxChars as number) > 0 &&
    Number.isInteger(originalChars) &&
    (originalChars as number) >= 0 &&
    typeof truncated === "boolean" &&
    truncated === (originalChars as number) > (maxChars as number)
  );
}

export function isDirectiveSnapshot(value: unknown): value is DirectiveSnapshot {
  if (!isObject(value) || value.version !== 1 || !directiveProviders.includes(value.provider)) return false;
  if (!hasStrings(value, "root", "home")) return false;
  if (typeof value.error === "string") return value.layers === undefined && value.claudeAppend === undefined;
  // Only a text is an error of its own; null says there is none.
  if (value.error !== undefined && value.error !== null) return false;
  if (!isLayerList(value.layers)) return false;
  if (value.provider === "claude") return isClaudeAppend(value.claudeAppend);
  return value.claudeAppend === undefined;
}

export function snapshotHasContent(snapshot: DirectiveSnapshot): boolean {
  return (snapshot.layers ?? []).some((l) => l.files.length > 0 || typeof l.error === "string");
}

export async function directivesReceived(jobId: string): Promise<Result<DirectiveSnapshot>> {
  const refused = refuseOperands({ "job id": jobId });
  if (refused) return refused;
  return cliRunner().runCliChecked("directives", ["received", jobId], isDirectiveSnapshot, "directives received");
}
