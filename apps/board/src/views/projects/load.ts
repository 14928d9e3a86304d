// One load of the projects view: the lists of every context, which team
// projects are not bound here, and which local projects could be shared.
import { mergeContextRows, readAcrossContexts, warnContextFailures, type AcrossContexts, type ContextAnswer } from "../../contexts/fan-out";
import type { ContextEntry, ContextId, ContextInventory } from "../../contexts/types";
import { err, ok, type Result } from "../../bridge/result";
import { projectBindings, projectList, type Project } from "../../services/projects/client";
import { toastWarning } from "../../ui/toast-store";
import { shareOffers, teamsOf, unboundIn, type ShareOffer, type Team } from "./model";

export interface ProjectsData {
  projects: Project[];
  unboundIds: Set<string>;
  offers: Map<string, ShareOffer>;
  contextOf: Map<string, ContextId>;
  /** Each context's list; a context that fails keeps its last one, so a project open under it stays. */
  across: AcrossContexts<Project[]>;
}

export interface DirectoryFacts {
  entries: readonly ContextEntry[];
  selectedContextId: string | null;
  defaultContextId: string | null;
  personalContextId: string | null;
}

const scoped = (contextId: ContextId) => (contextId === null ? undefined : { contextId });

/** The team entries: a role, and not the operator's own personal context. */
export const directoryTeams = (entries: readonly ContextEntry[]): Team[] => teamsOf(entries.filter((e) => e.personal !== true));

async function unboundOf(teamId: string, projects: readonly Project[]): Promise<string[]> {
  if (projects.length === 0) return [];
  const bound = await projectBindings(teamId, scoped(teamId));
  if (bound.ok) return unboundIn(projects, bound.value);
  toastWarning(bound.error.message);
  return [];
}

/** Each team's definitions; answers already read are reused, a failed read drops its team. */
async function teamDefinitions(teams: readonly Team[], known: readonly ContextAnswer<Project[]>[]) {
  const reads = await Promise.all(
    teams.map(async (team) => {
      const answer = known.find((a) => a.target.contextId === team.teamId);
      if (answer) return { teamId: team.teamId, projects: answer.value };
      const read = await projectList(scoped(team.teamId));
      if (read.ok) return { teamId: team.teamId, projects: read.value };
      toastWarning(read.error.message);
      return null;
    }),
  );
  return reads.filter((r) => r !== null);
}

export async function loadProjects(inventory: ContextInventory, facts: DirectoryFacts, previous: ProjectsData | null = null): Promise<Result<ProjectsData>> {
  const read = await readAcrossContexts(inventory.inventory, (contextId) => projectList(scoped(contextId)), inventory.nameOf, previous?.across.answers);
  if (!read.ok) return err(read.error);
  warnContextFailures("project list", read.value, inventory.nameOf);
  const { answers } = read.value;
  const { rows, contextOf } = mergeContextRows(answers, (p) => p.id);
  const teams = directoryTeams(facts.entries);
  const isTeam = (id: ContextId) => id !== null && teams.some((t) => t.teamId === id);
  const bindContext = facts.selectedContextId ?? facts.defaultContextId;
  const personal = facts.personalContextId;

  let unbound: string[] = [];
  let offers = new Map<string, ShareOffer>();
  if (!inventory.fanned) {
    if (bindContext !== null && isTeam(bindContext)) unbound = await unboundOf(bindContext, rows);
    if (bindContext !== null && bindContext === personal) offers = shareOffers(rows, teams, await teamDefinitions(teams, []));
  } else {
    const perTeam = await Promise.all(answers.filter((a) => isTeam(a.target.contextId)).map((a) => unboundOf(a.target.contextId as string, a.value)));
    unbound = perTeam.flat();
    if (personal !== null) {
      const own = rows.filter((p) => contextOf.get(p.id) === personal);
      offers = shareOffers(own, teams, await teamDefinitions(teams, answers));
    }
  }
  return ok({ projects: rows, unboundIds: new Set(unbound), offers, contextOf, across: read.value });
}
