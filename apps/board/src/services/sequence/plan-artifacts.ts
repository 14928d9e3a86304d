// The plan file a run's worker leaves in the run's own folder under the home.
// The folder is named from program output (project and run ids), so each name
// is checked to be one plain path segment: nothing can step out of the folder.
import { requireBackendHome } from "../../backend/home";
import { failWith, ok, type Result } from "../../bridge/result";
import { openUrl, pathExists } from "../../bridge/native";

export const planFileNames = ["ORLIM-TASK.md", "CLAUDE-TASK.md"] as const;

const plainSegment = /^[A-Za-z0-9_][A-Za-z0-9._-]*$/;

function separatorOf(home: string): string {
  return home.includes("\\") && !home.includes("/") ? "\\" : "/";
}

/** The two candidate plan files of a run, in the order they are tried, or why they cannot be named. */
export function planArtifactPaths(hostDir: string, projectId: string | null, runId: string): Result<string[]> {
  const project = projectId ?? "_no-project";
  for (const [what, segment] of [["project id", project], ["run id", runId]] as const) {
    if (!plainSegment.test(segment) || segment.includes(".."))
      return failWith(`the ${what} "${segment}" is not a plain folder name; the plan is not looked up`);
  }
  const sep = separatorOf(hostDir);
  const folder = [hostDir.replace(/[\\/]+$/, ""), "sequence", project, runId].join(sep);
  return ok(planFileNames.map((name) => `${folder}${sep}${name}`));
}

/** The first plan file that exists, or null; lookup problems are written to the console and skipped. */
export async function findPlanArtifact(
  projectId: string | null,
  runId: string,
  exists: (path: string) => Promise<boolean> = pathExists,
): Promise<string | null> {
  let candidates: string[];
  try {
    const paths = planArtifactPaths((await requireBackendHome()).hostDir, projectId, runId);
    if (!paths.ok) {
      console.warn(`[board] failed to resolve the plan paths for run ${runId}`, paths.error.message);
      return null;
    }
    candidates = paths.value;
  } catch (e) {
    console.warn(`[board] failed to resolve the plan paths for run ${runId}`, e);
    return null;
  }
  for (const path of candidates) {
    try {
      if (await exists(path)) return path;
    } catch (e) {
      console.warn(`[board] plan-artifact existence check failed for ${path}`, e);
    }
  }
  return null;
}

export function openRunLink(url: string): Promise<void> {
  return openUrl(url);
}
