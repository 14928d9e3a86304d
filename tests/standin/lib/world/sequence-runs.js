// Sample runs of the runs console beyond the shared world: a blocked run that
// waits on the running one, and a generator of many runs for the large-list
// measurements.
export const SEQUENCE_RUNS_WORLD = Object.freeze({
  runs: { blocked: 'd1000000-0000-4000-8000-000000000201' },
});

const STATUSES = ['blocked', 'queued', 'running', 'paused', 'succeeded', 'failed', 'cancelled'];
const SEQUENCES = ['code-task', 'docs-refresh', 'release-notes'];

export function addSequenceRunsWorld(s, t, W) {
  s.sequences.runs.push({
    id: SEQUENCE_RUNS_WORLD.runs.blocked, sequenceName: 'release-notes', sequenceVersion: 2, title: 'Notes after the chips land', description: null,
    outcomeSummary: null, outcomeDetail: null, projectId: W.projects.board, contextId: W.contexts.personal, status: 'blocked', currentStep: null,
    createdAt: t.ago(30 * t.min), updatedAt: t.ago(30 * t.min), startedAt: null, finishedAt: null, archivedAt: null,
    dependsOn: [W.runs.running], error: null, input: { topic: 'Usage chips' }, costUsd: null, warnings: [], steps: [],
  });
}

/** Adds `count` plain runs in every status, spread over the last days, for list measurements. */
export function addManyRuns(s, count, now = Date.now()) {
  const projectIds = [null, ...s.projects.map((p) => p.id)];
  for (let i = 0; i < count; i++) {
    const status = STATUSES[i % STATUSES.length];
    const created = new Date(now - (i + 1) * 61_000).toISOString();
    const terminal = ['succeeded', 'failed', 'cancelled'].includes(status);
    s.sequences.runs.push({
      id: `d9000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
      sequenceName: SEQUENCES[i % SEQUENCES.length], sequenceVersion: 1, title: i % 3 === 0 ? `Bulk run ${i}` : null, description: null,
      outcomeSummary: null, outcomeDetail: null, projectId: projectIds[i % projectIds.length], contextId: s.contexts[0]?.tenantId ?? null,
      status, currentStep: terminal ? null : 'plan', createdAt: created, updatedAt: created,
      startedAt: status === 'blocked' || status === 'queued' ? null : created, finishedAt: terminal ? created : null,
      archivedAt: i % 11 === 0 && terminal ? created : null, dependsOn: [], error: null, input: {}, costUsd: (i % 17) / 10, warnings: [], steps: [],
    });
  }
}
