// The projects of every context the selection reads, merged by project id.
import { useEffect, useRef, useState } from "react";
import type { Result } from "../bridge/result";
import { projectList, type Project } from "../services/projects/client";
import { toastWarning } from "../ui/toast-store";
import { mergeContextRows, projectLabelMap, projectNameMap, readAcrossContexts, warnContextFailures } from "./fan-out";
import { useContextInventory } from "./hooks";
import type { ContextId, ContextInventory } from "./types";

export interface ContextProjects {
  projects: Project[];
  contextOf: Map<string, ContextId>;
}

export async function readContextProjects(inventory: ContextInventory): Promise<Result<ContextProjects>> {
  const answer = await readAcrossContexts(
    inventory.inventory,
    (contextId) => projectList(contextId !== null ? { contextId } : undefined),
    inventory.nameOf,
  );
  if (!answer.ok) {
    if (inventory.fanned) toastWarning(answer.error.message);
    else console.warn("[board] project list failed", answer.error);
    return answer;
  }
  warnContextFailures(answer.value.failures, inventory.nameOf);
  const merged = mergeContextRows(answer.value.answers, (p) => p.id);
  return { ok: true, value: { projects: merged.rows, contextOf: merged.contextOf } };
}

export interface ContextProjectsState {
  projects: Project[];
  contextOfProject: ReadonlyMap<string, ContextId>;
  nameById: ReadonlyMap<string, string>;
  bareNameById: ReadonlyMap<string, string>;
  slugById: ReadonlyMap<string, string>;
  loaded: boolean;
}

export function useContextProjects({ enabled = true }: { enabled?: boolean } = {}): ContextProjectsState {
  const inventory = useContextInventory();
  const [data, setData] = useState<ContextProjects>({ projects: [], contextOf: new Map() });
  const [loaded, setLoaded] = useState(false);
  const request = useRef(0);
  useEffect(() => {
    if (!enabled || !inventory.loaded) return;
    const ticket = ++request.current;
    setLoaded(false);
    void readContextProjects(inventory).then((answer) => {
      if (ticket !== request.current) return;
      if (answer.ok) setData(answer.value);
      setLoaded(true);
    });
  }, [enabled, inventory]);
  const { projects, contextOf } = data;
  return {
    projects,
    contextOfProject: contextOf,
    nameById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned),
    bareNameById: projectNameMap(projects),
    slugById: projectLabelMap(projects, contextOf, inventory.nameOf, inventory.fanned, (p) => p.slug),
    loaded,
  };
}
