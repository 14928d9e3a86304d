// The projects of every context a view reads from, merged once for all views
// that name projects.
import { useEffect, useMemo, useRef, useState } from "react";
import { ok, type Result } from "../bridge/result";
import { projectList, type Project } from "../services/projects/client";
import { toastWarning } from "../ui/toast-store";
import { mergeContextRows, projectLabelMap, projectNameMap, readAcrossContexts, warnContextFailures } from "./fan-out";
import { useContextInventory } from "./hooks";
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

export function useContextProjects({ enabled = true }: { enabled?: boolean } = {}): ContextProjectsState {
  const inventory = useContextInventory();
  const [state, setState] = useState<{ read: ContextProjects; settled: boolean }>(() => ({
    read: { projects: [], contextOf: new Map() },
    settled: false,
  }));
  const latest = useRef(0);

  useEffect(() => {
    if (!enabled || !inventory.loaded) return;
    const request = ++latest.current;
    setState((s) => (s.settled ? { ...s, settled: false } : s));
    void readContextProjects(inventory).then((answer) => {
      if (request !== latest.current) return;
      setState((s) => ({ read: answer.ok ? answer.value : s.read, settled: true }));
    });
  }, [enabled, inventory]);

  return useMemo(() => {
    const { projects, contextOf } = state.read;
    return {
      projects,
      contextOfProject: contextOf,
      nameById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned),
      bareNameById: projectNameMap(projects),
      slugById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned, (p) => p.slug),
      loaded: state.settled,
    };
  }, [state, inventory.nameOf, inventory.fanned]);
}
