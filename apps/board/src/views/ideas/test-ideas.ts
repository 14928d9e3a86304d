// Idea records for the view's tests.
import type { Idea } from "../../services/ideas/records";

let n = 0;
export function makeIdea(over: Partial<Idea> = {}): Idea {
  n += 1;
  return {
    id: `1dea0000-0000-4000-8000-${String(n).padStart(12, "0")}`,
    prompt: `Idea ${n}`,
    kind: "feature",
    scope: "global",
    projectId: null,
    contextId: "c1",
    files: [],
    impact: null,
    effort: null,
    impactSource: null,
    effortSource: null,
    status: "open",
    mergedInto: null,
    pinned: false,
    createdAt: `2026-01-${String((n % 28) + 1).padStart(2, "0")}T00:00:00Z`,
    occurrences: 1,
    triageState: null,
    triageNote: null,
    cullNote: null,
    originId: null,
    originKind: null,
    origin: null,
    ...over,
  };
}
