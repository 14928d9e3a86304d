// Ideas beyond the shared world's three: scored, seen often, filed by runs,
// noted by triage and the quality gate, closed in every way, in both contexts.
export const IDEAS_WORLD = Object.freeze({
  ideas: {
    cache: '1d000000-0000-4000-8000-000000000101',
    flaky: '1d000000-0000-4000-8000-000000000102',
    done: '1d000000-0000-4000-8000-000000000103',
    vague: '1d000000-0000-4000-8000-000000000104',
    merged: '1d000000-0000-4000-8000-000000000105',
    dismissed: '1d000000-0000-4000-8000-000000000106',
    team: '1d000000-0000-4000-8000-000000000107',
    old: '1d000000-0000-4000-8000-000000000108',
  },
});

export function addIdeasWorld(s, t, W) {
  const I = IDEAS_WORLD.ideas;
  const idea = (id, fields) => ({
    id, kind: 'feature', scope: 'global', projectId: null, contextId: W.contexts.personal, files: [], impact: null, effort: null,
    impactSource: null, effortSource: null, status: 'open', mergedInto: null, pinned: false, createdAt: t.ago(3 * t.day),
    occurrences: 1, triageState: null, triageNote: null, cullNote: null, originId: null, originKind: null, origin: null, ...fields,
  });
  s.ideas.push(
    idea(I.cache, {
      prompt: 'Cache the context list for a minute so every view does not ask for it again.', scope: 'project', projectId: W.projects.board,
      files: ['apps/board/src/contexts/directory.ts'], impact: 0.8, effort: 0.3, impactSource: 'operator', effortSource: 'triage-model',
      occurrences: 2, createdAt: t.ago(5 * t.hour),
    }),
    idea(I.flaky, {
      prompt: 'Quarantine the flaky login test on CI runners until its clock is faked.', kind: 'process', scope: 'project', projectId: W.projects.board,
      files: ['tests/e2e/login.test.js'], impact: 0.6, effort: 0.1, impactSource: 'verified', effortSource: 'verified',
      originId: W.runs.succeeded, originKind: 'sequence_run', createdAt: t.ago(t.day),
      origin: { prUrl: 'https://github.com/op/board/pull/42', implementAttempts: 2, selfReviewAttempts: 1, reviewAttempts: 1, unpredictedPath: true },
    }),
    idea(I.done, {
      prompt: 'Add a keyboard shortcut that focuses the run filter.', files: ['apps/board/src/views/sequence/RunFilterBar.tsx'],
      triageState: 'resolution-proposed', triageNote: 'RunFilterBar.tsx:41 already binds "/" to the filter input.', impact: 0.3, impactSource: 'triage',
      createdAt: t.ago(2 * t.day),
    }),
    idea(I.vague, {
      prompt: 'Make the board nicer.', kind: 'process', cullNote: 'No concrete change is named; nothing could verify it as done.',
      createdAt: t.ago(40 * t.day),
    }),
    idea(I.merged, {
      prompt: 'Remember the context list between views.', status: 'merged', mergedInto: I.cache,
      triageState: 'merged', triageNote: 'Same change as the context cache idea.',
    }),
    idea(I.dismissed, { prompt: 'Port the board to a terminal interface.', status: 'dismissed', cullNote: 'Outside what the board is for.' }),
    idea(I.team, {
      prompt: 'Page the API rate-limit table by client.', scope: 'project', projectId: W.projects.atlas, contextId: W.contexts.team,
      files: ['services/api/limits.ts'], impact: 0.4, impactSource: 'triage-model',
    }),
    idea(I.old, { prompt: 'Show the orchestrator version in the help menu.', occurrences: 4, createdAt: t.ago(45 * t.day) }),
  );
}
