// The composer's reads: the sequences that can take a brief, and the other
// ideas filed by the same run.
import { useEffect, useState } from "react";
import { ideasList } from "../../services/ideas/client";
import type { Idea } from "../../services/ideas/records";
import { friendlyError } from "../../services/foreman/report";
import { sequenceList } from "../../services/sequence/client";
import type { SequenceSpec } from "../../services/sequence/records";
import { offersBrief } from "./composer-model";

export type OfferedSequences = { kind: "loading" } | { kind: "ready"; offered: SequenceSpec[]; error: string | null };

/** Loading until the list of this very project and context is back; older answers are dropped. */
export function useOfferedSequences(project: string | null, context: string | null): OfferedSequences {
  const key = `${project ?? ""}\0${context ?? ""}`;
  const [state, setState] = useState<{ key: string; value: OfferedSequences } | null>(null);
  useEffect(() => {
    let live = true;
    const options = project === null ? {} : { project, ...(context === null ? {} : { context }) };
    void sequenceList(options).then((answer) => {
      if (!live) return;
      if (answer.ok) setState({ key, value: { kind: "ready", offered: answer.value.filter(offersBrief), error: null } });
      else {
        console.warn("[board] composer sequence list failed", answer.error);
        setState({ key, value: { kind: "ready", offered: [], error: friendlyError(answer.error.message, "Listing sequences") } });
      }
    });
    return () => {
      live = false;
    };
  }, [key, project, context]);
  return state !== null && state.key === key ? state.value : { kind: "loading" };
}

export function useOriginSiblings(idea: Idea | null): Idea[] {
  const [siblings, setSiblings] = useState<Idea[]>([]);
  const id = idea?.id ?? null;
  const originId = idea?.originId ?? null;
  useEffect(() => {
    setSiblings([]);
    if (id === null || originId === null) return;
    let live = true;
    void ideasList({ originId }).then((answer) => {
      if (!live) return;
      if (answer.ok) setSiblings(answer.value.entries.filter((i) => i.id !== id));
      else console.warn("Ideas: failed to read origin siblings", answer.error);
    });
    return () => {
      live = false;
    };
  }, [id, originId]);
  return siblings;
}
