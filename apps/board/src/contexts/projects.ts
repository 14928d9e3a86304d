// The projects of every context a view reads from, merged once for all views
// that name projects.
import { useCallback, useContext, useMemo, useRef } from "react";
import { ok, type Result } from "../bridge/result";
import { projectList, type Project } from "../services/projects/client";
import { toastFailureCleared, toastFailureOnce } from "../ui/toast-store";
import {
  mergeContextRows,
  projectLabelMap,
  projectNameMap,
  readAcrossContexts,
  warnContextFailures,
  type AcrossContexts,
  type ContextAnswer,
} from "./fan-out";
import { useRead } from "../utils/reads";
import { ContextDirectoryContext } from "./ContextDirectoryProvider";
import { useContextInventory } from "./hooks";
import { inventoryKey } from "./inventory";
import type { ContextId, ContextInventory } from "./types";

export interface ContextProjects {
  projects: Project[];
  /** Each project's id to the context it was read from. */
  contextOf: Map<string, ContextId>;
  /** Each context's list; a context that fails keeps its last one. */
  across: AcrossContexts<Project[]>;
}

const projectsSource = "project list";

/** One project list per inventory context, merged by id (the first context wins); a failed context keeps its list in `kept`. */
export async function readContextProjects(inventory: ContextInventory, kept: readonly ContextAnswer<Project[]>[] = []): Promise<Result<ContextProjects>> {
  const read = await readAcrossContexts(
    inventory.inventory,
    (contextId) => projectList(contextId === null ? undefined : { contextId }),
    inventory.nameOf,
    kept,
  );
  if (!read.ok) {
    if (inventory.fanned) toastFailureOnce(projectsSource, read.error.message);
    else console.warn("[board] project list failed", read.error);
    return read;
  }
  toastFailureCleared(projectsSource);
  warnContextFailures(projectsSource, read.value, inventory.nameOf);
  const { rows, contextOf } = mergeContextRows(read.value.answers, (p) => p.id);
  return ok({ projects: rows, contextOf, across: read.value });
}

const noProjects: ContextProjects = { projects: [], contextOf: new Map(), across: { answers: [], failures: [] } };

export interface ContextProjectsState {
  projects: Project[];
  contextOfProject: Map<string, ContextId>;
  /** Project id to its name, with its context's name when the read was fanned out. */
  nameById: Map<string, string>;
  bareNameById: Map<string, string>;
  /** Project id to its slug, with its context's name when fanned out. */
  slugById: Map<string, string>;
  /** The first read has landed; a re-read keeps the projects and stays loaded. */
  loaded: boolean;
  /** Reads the projects again (a view's Refresh), for every consumer that reads after it. */
  refresh: () => Promise<void>;
}

interface SharedProjects {
  key: string;
  answer: Promise<Result<ContextProjects>>;
  /** The answer was a failure: the next consumer to read tries again. */
  failed: boolean;
}

// One read per set of contexts, whoever asks, until the contexts change or a
// Refresh reads again. Kept per context directory (the provider, known by its
// refresh): the read of the contexts read now, and each set's last good
// answer, which a failing context keeps its projects from.
const current = new WeakMap<object, SharedProjects>();
const lastGood = new WeakMap<object, Map<string, ContextProjects>>();

/** The projects across `inventory`, read once for every consumer while the contexts stay; `fresh` reads again. */
export function readSharedContextProjects(directory: object, inventory: ContextInventory, fresh = false): Promise<Result<ContextProjects>> {
  const key = inventoryKey(inventory);
  const known = current.get(directory);
  if (known !== undefined && known.key === key && !known.failed && !fresh) return known.answer;
  let good = lastGood.get(directory);
  if (good === undefined) lastGood.set(directory, (good = new Map()));
  const kept = good;
  const entry: SharedProjects = { key, answer: readContextProjects(inventory, kept.get(key)?.across.answers), failed: false };
  current.set(directory, entry);
  void entry.answer.then((answer) => {
    if (answer.ok) kept.set(key, answer.value);
    else entry.failed = true;
  });
  return entry.answer;
}

export function useContextProjects({ enabled = true }: { enabled?: boolean } = {}): ContextProjectsState {
  // The provider's own directory, known by its refresh; a consumer without one shares with nobody.
  const provided = useContext(ContextDirectoryContext)?.refresh;
  const own = useRef<object>({});
  const directory = provided ?? own.current;
  const inventory = useContextInventory();
  const fresh = useRef(false);
  // Read when the contexts change and on Refresh; a view shown again, or a form opened, reads nothing new.
  const read = useRead(
    () => {
      const again = fresh.current;
      fresh.current = false;
      return readSharedContextProjects(directory, inventory, again);
    },
    { key: inventoryKey(inventory), enabled: enabled && inventory.loaded, readOnReturn: false },
  );
  const projectsRead = read.last ?? noProjects;
  const loaded = read.state.kind !== "loading";
  const { ask } = read;
  const refresh = useCallback(() => {
    fresh.current = true;
    return ask();
  }, [ask]);

  return useMemo(() => {
    const { projects, contextOf } = projectsRead;
    return {
      projects,
      contextOfProject: contextOf,
      nameById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned),
      bareNameById: projectNameMap(projects),
      slugById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned, (p) => p.slug),
      loaded,
      refresh,
    };
  }, [projectsRead, loaded, inventory.nameOf, inventory.fanned, refresh]);
}
