// The projects of every context a view reads from, merged once for all views
// that name projects.
import { useMemo } from "react";
import { ok, type Result } from "../bridge/result";
import { projectList, type Project } from "../services/projects/client";
import { toastWarning } from "../ui/toast-store";
import { mergeContextRows, projectLabelMap, projectNameMap, readAcrossContexts, warnContextFailures } from "./fan-out";
import { useRead } from "../utils/reads";
import { useContextInventory, useContextSelection } from "./hooks";
import { inventoryKey } from "./inventory";
import type { ContextId, ContextInventory } from "./types";

export interface ContextProjects {
  projects: Project[];
  /** Each project's id to the context it was read from. */
  contextOf: Map<string, ContextId>;
}

/** One project list per inventory context, merged by id (the first context wins). */
export async function readContextProjects(inventory: ContextInventory): Promise<Result<ContextProjects>> {
  const read = await readAcrossContexts(
    inventory.inventory,
    (contextId) => projectList(contextId === null ? undefined : { contextId }),
    inventory.nameOf,
  );
  if (!read.ok) {
    if (inventory.fanned) toastWarning(read.error.message);
    else console.warn("[board] project list failed", read.error);
    return read;
  }
  warnContextFailures(read.value.failures, inventory.nameOf);
  const { rows, contextOf } = mergeContextRows(read.value.answers, (p) => p.id);
  return ok({ projects: rows, contextOf });
}

const noProjects: ContextProjects = { projects: [], contextOf: new Map() };

export interface ContextProjectsState {
  projects: Project[];
  contextOfProject: Map<string, ContextId>;
  /** Project id to its name, with its context's name when the read was fanned out. */
  nameById: Map<string, string>;
  bareNameById: Map<string, string>;
  /** Project id to its slug, with its context's name when fanned out. */
  slugById: Map<string, string>;
  loaded: boolean;
}

/** How long one read of the projects serves every consumer (views shown, forms opened) before the next runs. */
export const projectsTickMs = 2_000;

interface SharedProjects {
  answer: Promise<Result<ContextProjects>>;
  /** When it landed; null while it is out. */
  landed: number | null;
}

// One read per set of contexts per tick, whoever asks: kept per context directory
// (the provider, known by its refresh) and keyed by the inventory read across it.
const shared = new WeakMap<object, Map<string, SharedProjects>>();

/** The projects across `inventory`, read once per tick for every consumer. */
export function readSharedContextProjects(directory: object, inventory: ContextInventory): Promise<Result<ContextProjects>> {
  let reads = shared.get(directory);
  if (reads === undefined) shared.set(directory, (reads = new Map()));
  const key = inventoryKey(inventory);
  const known = reads.get(key);
  if (known !== undefined && (known.landed === null || Date.now() - known.landed < projectsTickMs)) return known.answer;
  const entry: SharedProjects = { answer: readContextProjects(inventory), landed: null };
  reads.set(key, entry);
  void entry.answer.then(() => (entry.landed = Date.now()));
  return entry.answer;
}

export function useContextProjects({ enabled = true }: { enabled?: boolean } = {}): ContextProjectsState {
  const { refresh: directory } = useContextSelection();
  const inventory = useContextInventory();
  const read = useRead(() => readSharedContextProjects(directory, inventory), {
    key: inventoryKey(inventory),
    enabled: enabled && inventory.loaded,
  });
  const projectsRead = read.last ?? noProjects;
  const loaded = read.state.kind !== "loading" && !read.reading;

  return useMemo(() => {
    const { projects, contextOf } = projectsRead;
    return {
      projects,
      contextOfProject: contextOf,
      nameById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned),
      bareNameById: projectNameMap(projects),
      slugById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned, (p) => p.slug),
      loaded,
    };
  }, [projectsRead, loaded, inventory.nameOf, inventory.fanned]);
}
