// The two guided paths: their steps, actions and the probes that mark a step done.
import { GitBranch, Telescope, type LucideIcon } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import type { ForemanStatus } from "../../services/foreman/report";
import type { NavigationIntent, ViewId } from "../../views/types";

export type GuideAction =
  | { kind: "call"; label: string; run: () => Promise<Result<unknown>> }
  | { kind: "nav"; label: string; view: ViewId; intent?: NavigationIntent }
  | { kind: "docs"; label: string };

export type ForemanSummary = { kind: "loading" } | { kind: "error" } | { kind: "ready"; down: string[] };

export interface GuideProbeDeps {
  foreman: ForemanSummary;
  listRuns: (sequence: string) => Promise<Result<unknown>>;
  listProjects: () => Promise<Result<unknown[]>>;
}

export interface GuideStep {
  id: string;
  title: string;
  body: string;
  actions?: GuideAction[];
  isDone?: (deps: GuideProbeDeps) => Promise<Result<boolean>>;
}

export type GuidePathId = "first-code" | "first-research";

export interface GuidedPath {
  id: GuidePathId;
  label: string;
  blurb: string;
  icon: LucideIcon;
  steps: GuideStep[];
}

export type GuideStepState = "done" | "todo" | "unknown" | "advisory";

/** The foreman status as the probes need it: the names of the services that are down. */
export function foremanSummary(status: ForemanStatus): ForemanSummary {
  if (status.kind !== "ready") return { kind: status.kind };
  const down = Object.entries(status.report.services)
    .filter(([, s]) => !s.green && s.state !== "starting" && s.available !== false)
    .map(([name]) => name);
  return { kind: "ready", down };
}

export function foremanSummaryKey(summary: ForemanSummary): string {
  return summary.kind === "ready" ? `ready:${summary.down.join(",")}` : summary.kind;
}

const servicesUp = async (deps: GuideProbeDeps): Promise<Result<boolean>> =>
  ok(deps.foreman.kind === "ready" && deps.foreman.down.length === 0);

const projectRegistered = async (deps: GuideProbeDeps): Promise<Result<boolean>> => {
  const projects = await deps.listProjects();
  return projects.ok ? ok(projects.value.length > 0) : projects;
};

const runExists =
  (sequence: string) =>
  async (deps: GuideProbeDeps): Promise<Result<boolean>> => {
    const runs = await deps.listRuns(sequence);
    return runs.ok ? ok(Array.isArray(runs.value) && runs.value.length > 0) : runs;
  };

export const exampleCodeBrief = [
  'Add a "orlim" section to this repo\'s README.md describing what the project',
  "is and how to run its tests.",
  "",
  "Why: a new contributor cloning this repo has no entry point today.",
  "",
  "Acceptance: README.md contains the new section, and the repo's own test",
  "command still passes.",
].join("\n");

function servicesStep(startEverything: () => Promise<Result<unknown>>): GuideStep {
  return {
    id: "services-up",
    title: "Start your services",
    body: "orlim's daemons have to be ticking for a run to advance. A dispatched run only moves while the sequence and dispatch daemons run, so a run started against a stopped fleet just sits queued, silently. Foreman is where you see and start them.",
    actions: [
      { kind: "call", label: "Start everything", run: startEverything },
      { kind: "nav", label: "Open Foreman", view: "foreman" },
    ],
    isDone: servicesUp,
  };
}

export function buildGuidedPaths(startEverything: () => Promise<Result<unknown>>): GuidedPath[] {
  return [
    {
      id: "first-code",
      label: "Write your first code",
      blurb: "Point orlim at a repo and take one small change from brief to pull request.",
      icon: GitBranch,
      steps: [
        servicesStep(startEverything),
        {
          id: "create-project",
          title: "Register a project",
          body: "A project is a named reference to a directory on disk. Every other part of orlim resolves work against it by id instead of carrying raw paths around, so registering the repo you want to work in is what makes it selectable everywhere else. Point it at a git repo you would be comfortable opening a pull request against.",
          actions: [{ kind: "nav", label: "New project", view: "projects", intent: { kind: "create" } }],
          isDone: projectRegistered,
        },
        {
          id: "launch-code-task",
          title: "Start a code-task run",
          body: "Pick your project and the launcher fills in the repo path and the branch it forks from. What it cannot fill in is the brief. The planner starts with no memory of you or this conversation, so a brief that works names the files it already found, says what breaks without the work, and gives the acceptance command literally. The one that opens is an example: edit it into something you actually want.",
          actions: [
            {
              kind: "nav",
              label: "Open the launcher",
              view: "sequence",
              intent: { kind: "launch-run", sequence: "code-task", input: { brief: exampleCodeBrief, branchName: "feat/first-task" } },
            },
            { kind: "docs", label: "How to write a brief" },
          ],
        },
        {
          id: "expect-the-gate",
          title: "It stops for you before it writes anything",
          body: "This is the part worth knowing. The run plans first and then parks for your review before a single file is edited: the shipped code-task calls that gate approve_plan. Pick the run on the Sequence screen, read the plan, then approve it or send it back with a revision note. After that it implements, reviews its own work, and parks again at merge_gate with a pull request for you. Nothing merges without you.",
          actions: [{ kind: "nav", label: "Open Sequence", view: "sequence" }],
          isDone: runExists("code-task"),
        },
        {
          id: "where-the-pr-lands",
          title: "Where the pull request shows up",
          body: "Select the run on the Sequence screen and its detail panel carries the branch, the plan it worked from, and the pull-request link once there is one. You merge it yourself, out of band, and then ack the merge gate. Closing board does not stop the run: it lives in the sequence daemon, so you can walk away and come back to it.",
          actions: [{ kind: "nav", label: "Open Sequence", view: "sequence" }],
        },
      ],
    },
    {
      id: "first-research",
      label: "Research something",
      blurb: "Turn a question or a URL into a written finding you can search later.",
      icon: Telescope,
      steps: [
        servicesStep(startEverything),
        {
          id: "launch-research-task",
          title: "Ask a question",
          body: "research-task takes a topic or a URL, and needs neither a project nor a repo. Give it a real question you have been putting off, phrased the way you would ask a colleague. The notes field is where you say what angle to take and what you have already ruled out.",
          actions: [{ kind: "nav", label: "Open the launcher", view: "sequence", intent: { kind: "launch-run", sequence: "research-task" } }],
        },
        {
          id: "what-happens",
          title: "What the run does next",
          body: "The shipped research-task moves through moments you can watch on the Sequence screen, starting with prepare, research and extract_finding. It parks twice and waits for you both times. First at approve, with the finding written out for you to read, and it publishes only once you say so. Then at capture, where it proposes memories and ideas drawn from the finding and you pick which ones to keep, or skip them all. It is safe to navigate away or close board while it works: the run lives in the sequence daemon, not in this window.",
          actions: [{ kind: "nav", label: "Open Sequence", view: "sequence" }],
          isDone: runExists("research-task"),
        },
        {
          id: "where-the-finding-lands",
          title: "Where the finding lands",
          body: "An approved finding is published into your library, which is searchable from the Library screen and reachable from your agent sessions through the orlim MCP server. Anything you kept at the capture gate lands in memory and in your ideas registry instead, so it reaches a future session by recall rather than by search. That is the point of the round trip: the answer is written down somewhere both you and your tools can find it again.",
          actions: [{ kind: "nav", label: "Open Library", view: "library" }],
        },
      ],
    },
  ];
}

export type ProbeOutcome = { kind: "states"; states: Record<string, GuideStepState> } | { kind: "threw"; error: unknown };

/** Every step probed at once; a probe that throws drops the whole pass. */
export async function probePath(path: GuidedPath, deps: GuideProbeDeps): Promise<ProbeOutcome> {
  try {
    const entries = await Promise.all(
      path.steps.map(async (step): Promise<[string, GuideStepState]> => {
        if (!step.isDone) return [step.id, "advisory"];
        const answer = await step.isDone(deps);
        return [step.id, answer.ok ? (answer.value ? "done" : "todo") : "unknown"];
      }),
    );
    return { kind: "states", states: Object.fromEntries(entries) };
  } catch (error) {
    return { kind: "threw", error };
  }
}

/** Whether the completion text shows: at least one probed step, and every probed step done. */
export function pathComplete(path: GuidedPath, states: Record<string, GuideStepState>): boolean {
  const probed = path.steps.filter((s) => s.isDone);
  return probed.length > 0 && probed.every((s) => states[s.id] === "done");
}

export const completionText =
  "That is the whole path. Everything here stays where it is: pick another path, or put the guide away and come back to it from the rail.";
