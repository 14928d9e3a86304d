// The composer's reads: the sequences that can take a brief, and the other
// ideas filed by the same run.
import { useMemo } from "react";
import { ok } from "../../bridge/result";
import { ideasList } from "../../services/ideas/client";
import type { Idea } from "../../services/ideas/records";
import { friendlyError } from "../../services/foreman/report";
import { sequenceList } from "../../services/sequence/client";
import type { SequenceSpec } from "../../services/sequence/records";
import { useRead } from "../../utils/reads";
import { offersBrief } from "./composer-model";

export type OfferedSequences = { kind: "loading" } | { kind: "ready"; offered: SequenceSpec[]; error: string | null };

const noIdeas: Idea[] = [];

/** Loading until the list of this very project and context is back; older answers are dropped. */
export function useOfferedSequences(project: string | null, context: string | null, enabled = true): OfferedSequences {
  const { state } = useRead(
    async () => {
      const answer = await sequenceList(project === null ? {} : { project, ...(context === null ? {} : { context }) });
      if (!answer.ok) {
        console.warn("[board] composer sequence list failed", answer.error);
        return answer;
      }
      return ok(answer.value.filter(offersBrief));
    },
    { key: ["offered sequences", project, context], enabled, message: (error: Error) => friendlyError(error.message, "Listing sequences") },
  );
  return useMemo(() => {
    if (state.kind === "loading") return state;
    if (state.kind === "failed") return { kind: "ready", offered: [], error: state.message };
    return { kind: "ready", offered: state.value, error: state.refreshError };
  }, [state]);
}

export function useOriginSiblings(idea: Idea | null): Idea[] {
  const id = idea?.id ?? null;
  const originId = idea?.originId ?? null;
  const { last } = useRead(
    async () => {
      const answer = await ideasList({ originId: originId ?? "" });
      if (!answer.ok) {
        console.warn("Ideas: failed to read origin siblings", answer.error);
        return answer;
      }
      return ok(answer.value.entries.filter((i) => i.id !== id));
    },
    { key: ["origin siblings", id, originId], enabled: id !== null && originId !== null },
  );
  return id === null || originId === null ? noIdeas : (last ?? noIdeas);
}
