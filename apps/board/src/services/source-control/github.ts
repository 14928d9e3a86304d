// The GitHub provider: pull-request state through "gh pr view".
import { isObject } from "../../bridge/guards";
import { unrecognisedReportText } from "../../bridge/report";
import { failWith, ok, type Result } from "../../bridge/result";
import type { SourceControlRunner } from "./runner";

export interface PullRequestState {
  provider: "github";
  url: string;
  state: string;
  merged: boolean;
  mergeable: string | null;
}

// The whole address, anchored: an https GitHub host, owner, repository,
// "pull" and the number, optionally followed by a sub-page, query or fragment.
const pullRequestUrl = /^https:\/\/(?:www\.)?github\.com\/[A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+\/pull\/\d+(?:\/[A-Za-z0-9_/-]*)?(?:[?#][^\s]*)?$/;

export function isGithubPullRequestUrl(url: string): boolean {
  return pullRequestUrl.test(url);
}

const stderrLimit = 500;

export function cutStderr(stderr: string): string {
  const trimmed = stderr.trim();
  return trimmed.length > stderrLimit ? `${trimmed.slice(0, stderrLimit)}…` : trimmed;
}

/** Reads a JSON answer; the label names it in every error. */
export function parseProgramJson(label: string, stdout: string): Result<unknown> {
  const text = stdout.trim();
  if (text === "") return failWith(`${label} returned empty output`);
  try {
    return ok(JSON.parse(text));
  } catch (error) {
    return failWith(`${label} output is not valid JSON: ${error instanceof Error ? error.message : String(error)}`);
  }
}

export function readPullRequestState(url: string, stdout: string): Result<PullRequestState> {
  const label = "gh pr view";
  const parsed = parseProgramJson(label, stdout);
  if (!parsed.ok) return parsed;
  const v = parsed.value;
  if (!isObject(v)) return failWith(`${label} output is not a JSON object`);
  if (typeof v.state !== "string") return failWith(`${label} output is missing a string "state" field`);
  if (v.mergeable !== undefined && v.mergeable !== null && typeof v.mergeable !== "string")
    return failWith(unrecognisedReportText(label));
  const mergedAt = v.mergedAt;
  return ok({
    provider: "github",
    url,
    state: v.state,
    merged: v.state === "MERGED" || (typeof mergedAt === "string" && mergedAt !== ""),
    mergeable: typeof v.mergeable === "string" ? v.mergeable : null,
  });
}

export function createGithubProvider(runner: SourceControlRunner) {
  return {
    async getPullRequestState(url: string): Promise<Result<PullRequestState>> {
      const run = await runner(["gh", "pr", "view", url, "--json", "state,mergedAt,mergeable"]);
      if (!run.ok) return run;
      if (run.value.exitCode !== 0) return failWith(`gh pr view exited ${run.value.exitCode}: ${cutStderr(run.value.stderr)}`);
      return readPullRequestState(url, run.value.stdout);
    },
  };
}
