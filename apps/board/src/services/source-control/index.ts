// Source control as the decisions see it: whether a URL is a pull request,
// its state, and the default branch of a checkout.
import { CheckCheck } from "lucide-react";
import { failWith, type Result } from "../../bridge/result";
import { createGithubProvider, isGithubPullRequestUrl, type PullRequestState } from "./github";
import { sourceControlRunner, type SourceControlRunner } from "./runner";

export type { PullRequestState } from "./github";
export { sourceControlRunner, type ProgramOutcome, type SourceControlRunner } from "./runner";

export const CheckCheckIcon = CheckCheck;

export interface SourceControlProvider {
  name: "github";
  matchesUrl: (url: string) => boolean;
  create: (runner: SourceControlRunner) => { getPullRequestState: (url: string) => Promise<Result<PullRequestState>> };
}

export const sourceControlProviders: readonly SourceControlProvider[] = [
  { name: "github", matchesUrl: isGithubPullRequestUrl, create: createGithubProvider },
];

const providerFor = (url: string) => sourceControlProviders.find((p) => p.matchesUrl(url));

export function isPullRequestUrl(url: string): boolean {
  return providerFor(url) !== undefined;
}

export async function pullRequestState(url: string, runner: SourceControlRunner = sourceControlRunner): Promise<Result<PullRequestState>> {
  const provider = providerFor(url);
  if (!provider) return failWith(`no source-control provider recognizes ${url}`);
  return provider.create(runner).getPullRequestState(url);
}

async function answer(runner: SourceControlRunner, argv: string[]): Promise<string | null> {
  const run = await runner(argv);
  if (!run.ok || run.value.exitCode !== 0) return null;
  const text = run.value.stdout.trim();
  return text === "" ? null : text;
}

export async function defaultBranch(directory: string, runner: SourceControlRunner = sourceControlRunner): Promise<string | null> {
  const origin = await answer(runner, ["git", "-C", directory, "symbolic-ref", "--short", "refs/remotes/origin/HEAD"]);
  const branch = origin?.replace(/^origin\//, "") ?? "";
  if (branch !== "") return branch;
  const head = await answer(runner, ["git", "-C", directory, "rev-parse", "--abbrev-ref", "HEAD"]);
  return head === null || head === "HEAD" ? null : head;
}
