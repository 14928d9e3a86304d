// The build id a web build embeds: the one it is given, else the checkout's
// revision. A build for operators without either fails rather than passing for
// a development build, which would offer the developer tools.
import { execFileSync } from "node:child_process";

export type RevisionReader = () => string;

const gitRevision: RevisionReader = () =>
  execFileSync("git", ["rev-parse", "--short=12", "HEAD"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

export function releaseBuildId(given: string | undefined, readRevision: RevisionReader = gitRevision): string {
  const explicit = (given ?? "").trim();
  if (explicit !== "") return explicit;
  let revision: string;
  try {
    revision = readRevision().trim();
  } catch {
    revision = "";
  }
  if (revision === "") {
    throw new Error("the web build needs a build id: build from a git checkout or set VITE_BOARD_BUILD_ID to its revision");
  }
  return revision;
}
