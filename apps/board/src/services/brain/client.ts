// The brain program's client: one search over memories, library documents,
// code files and the directives that apply.
import { hasBooleans, hasStrings, isObject, type Guard } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { refuseOperands } from "../../cli/operands";
import { cliRunner } from "../runner";

export interface RankedHit {
  source: string;
  id: string;
  scope: string;
  score: number;
  similarity: number | null;
  title?: string | null;
  sectionPath?: string[];
  content?: string;
  [member: string]: unknown;
}

export interface CodeExport {
  kind: string;
  name: string;
}

export interface CodeFile {
  id: string;
  filePath: string;
  language: string;
  exports: CodeExport[];
  [member: string]: unknown;
}

export interface DirectiveLayers {
  layers: { layer: string; files: unknown[] }[];
}

export interface SourceError {
  source: string;
  message: string;
}

export interface BrainSearchResult {
  query: string;
  partial: boolean;
  ranked: RankedHit[];
  code: CodeFile[];
  directives: DirectiveLayers | null;
  errors: SourceError[];
}

export interface BrainSearchRequest {
  query: string;
  projectId?: string;
  root?: string;
  sources?: readonly string[];
  k?: number;
}

// Only a hit's key (source and id), score and similarity are checked; display fields may be missing or of another shape.
const isRankedHit = (v: unknown): v is RankedHit =>
  hasStrings(v, "source", "id") && typeof v.score === "number" && (v.similarity === null || typeof v.similarity === "number");

const isDirectiveLayers = (v: unknown): v is DirectiveLayers =>
  isObject(v) && Array.isArray(v.layers) && v.layers.every((l) => hasStrings(l, "layer") && Array.isArray(l.files));

export const isBrainSearchResult: Guard<BrainSearchResult> = (v): v is BrainSearchResult =>
  hasStrings(v, "query") &&
  hasBooleans(v, "partial") &&
  Array.isArray(v.ranked) &&
  v.ranked.every(isRankedHit) &&
  Array.isArray(v.code) &&
  v.code.every(isObject) &&
  (v.directives === null || isDirectiveLayers(v.directives)) &&
  Array.isArray(v.errors) &&
  v.errors.every((e) => hasStrings(e, "source", "message"));

export function brainSearchArgs({ query, projectId, root, sources, k }: BrainSearchRequest): string[] {
  const args = ["search", "--query", query];
  if (projectId) args.push("--project", projectId);
  if (root) args.push("--root", root);
  if (sources && sources.length > 0) args.push("--sources", sources.join(","));
  if (k !== undefined) args.push("--k", String(k));
  return args;
}

export async function brainSearch(request: BrainSearchRequest, options?: CliRunOptions): Promise<Result<BrainSearchResult>> {
  const refused = refuseOperands({ "project id": request.projectId, "root folder": request.root });
  if (refused) return refused;
  return cliRunner().runCliChecked("brain", brainSearchArgs(request), isBrainSearchResult, "brain search", options);
}
