// Opt-in additions to the sample world for the runs console, applied by the
// tests that need them (the shared world stays as it is): a run printed without
// its sequence name, a run one of whose step runs lacks its keys, and a run of
// the team context's project.
export const SEQUENCE_VARIANTS = Object.freeze({
  runs: {
    nameless: 'd1000000-0000-4000-8000-000000000401',
    brokenStep: 'd1000000-0000-4000-8000-000000000402',
    team: 'd1000000-0000-4000-8000-000000000403',
  },
});

export function addMalformedRuns(s, now = Date.now()) {
  const at = (minutes) => new Date(now - minutes * 60_000).toISOString();
  const base = {
    sequenceVersion: 3, title: null, description: null, outcomeSummary: null, outcomeDetail: null,
    projectId: null, contextId: s.contexts[0]?.tenantId ?? null, currentStep: null, finishedAt: null, archivedAt: null,
    dependsOn: [], error: null, input: {}, costUsd: null, warnings: [],
  };
  s.sequences.runs.push(
    { ...base, id: SEQUENCE_VARIANTS.runs.nameless, status: 'running', createdAt: at(3), updatedAt: at(3), startedAt: at(3), steps: [] },
    {
      ...base, id: SEQUENCE_VARIANTS.runs.brokenStep, sequenceName: 'code-task', title: 'Half-written record', status: 'running', currentStep: 'implement',
      createdAt: at(4), updatedAt: at(2), startedAt: at(4),
      steps: [
        { id: 'd2000000-0000-4000-8000-000000000411', stepName: 'plan', attempt: 1, kind: 'worker', status: 'succeeded', startedAt: at(4), finishedAt: at(3) },
        { stepName: 'review', attempt: 1, kind: 'human' },
        { id: 'd2000000-0000-4000-8000-000000000413', stepName: 'implement', attempt: 1, kind: 'worker', status: 'running', startedAt: at(2), finishedAt: null },
      ],
    },
  );
}

/** A running run of the team context's project, so the console shows runs of two contexts' projects. */
export function addTeamProjectRun(s, now = Date.now()) {
  const team = s.contexts.find((c) => !c.personal)?.tenantId ?? null;
  const project = s.projects.find((p) => p.contextId === team) ?? null;
  const at = (minutes) => new Date(now - minutes * 60_000).toISOString();
  s.sequences.runs.push({
    id: SEQUENCE_VARIANTS.runs.team, sequenceName: 'code-task', sequenceVersion: 3, title: 'Rate limit table', description: null,
    outcomeSummary: null, outcomeDetail: null, projectId: project?.id ?? null, contextId: team, status: 'running', currentStep: 'plan',
    createdAt: at(6), updatedAt: at(5), startedAt: at(6), finishedAt: null, archivedAt: null, dependsOn: [], error: null,
    input: { task: 'Page the rate-limit table' }, costUsd: null, warnings: [],
    steps: [{ id: 'd2000000-0000-4000-8000-000000000421', stepName: 'plan', attempt: 1, kind: 'worker', status: 'running', startedAt: at(6), finishedAt: null }],
  });
}
