// The memory store of the sample world beyond the seeded memories: a second
// queued memory, a rejected one, an open conflict and the judge's figures.
export const MEMORY = Object.freeze({
  queued: 'e1000000-0000-4000-8000-000000000011',
  rejected: 'e1000000-0000-4000-8000-000000000012',
  conflictNew: 'e1000000-0000-4000-8000-000000000013',
  conflict: 'e2000000-0000-4000-8000-000000000001',
});

export function addMemoryWorld(s, t, world) {
  const P = world.contexts.personal;
  const mem = (id, fields) => ({
    id, sourceType: 'note', status: 'approved', scope: 'global', projectId: null, tags: [], importance: 0.5, decayExempt: false, outcomeCount: 0,
    stale: null, deletedAt: null, createdAt: t.ago(t.day), contextId: P, ...fields,
  });
  s.memories.push(
    mem(MEMORY.queued, { content: 'CI caches node_modules by the lock file hash.', status: 'pending', sourceType: 'learning', tags: ['kind:fact', 'tier:core', 'category:ci'], createdAt: t.ago(2 * t.hour) }),
    mem(MEMORY.rejected, { content: 'Always squash merge.', status: 'rejected', sourceType: 'dispute', createdAt: t.ago(3 * t.day) }),
    mem(MEMORY.conflictNew, { content: 'Prefer one large pull request per feature.', createdAt: t.ago(3 * t.hour) }),
  );
  s.memoryConflicts = [
    {
      id: MEMORY.conflict, relation: 'contradicts', tieReason: 'low-confidence', reason: 'The two disagree on pull request size.', status: 'open',
      memoryId: MEMORY.conflictNew, priorId: 'e1000000-0000-4000-8000-000000000002', contextId: P,
    },
  ];
  s.memoryJudge = { runs24h: 12, ratedRuns24h: 9, failedRuns24h: 1, byStatus24h: { ok: 11, failed: 1 }, lastRunAt: t.ago(20 * t.min), lastRatedAt: t.ago(20 * t.min) };
}
