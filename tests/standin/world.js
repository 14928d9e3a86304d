// A small sample world for the stand-in: two contexts, a few projects, jobs in
// every status, sequences with runs and a waiting human gate, messages, memories,
// documents, ideas, usage meters and a foreman report. Ids are fixed (WORLD) so
// that tests can name the records they look for; times are relative to seeding.
import { Store, emptyState, statePathFor } from './lib/state.js';
import { makeJob } from './lib/jobs.js';
import { makeMessage } from './lib/messages.js';
import { codeIndexWorld } from './lib/world/code-index.js';
import { addConsoleWorld, writeJobLogs } from './lib/world/consoles.js';
import { addFormsWorld, placeFormsFiles } from './lib/world/forms.js';
import { addSequenceRunsWorld } from './lib/world/sequence-runs.js';
import { addMemoryWorld } from './lib/world/memory.js';
import { addLibraryWorld } from './lib/world/library.js';
import { addSequenceDesignWorld } from './lib/world/sequence-design.js';
import { addRunDetailWorld } from './lib/world/run-detail.js';
import { addIdeasWorld } from './lib/world/ideas.js';
import { addBrainWorld } from './lib/world/brain.js';

export const WORLD = Object.freeze({
  contexts: { personal: 'c0000000-0000-4000-8000-000000000001', team: 'c0000000-0000-4000-8000-000000000002' },
  projects: { board: 'b0000000-0000-4000-8000-000000000001', orchard: 'b0000000-0000-4000-8000-000000000002', atlas: 'b0000000-0000-4000-8000-000000000003' },
  jobs: {
    queued: 'a0000000-0000-4000-8000-000000000001',
    deferred: 'a0000000-0000-4000-8000-000000000002',
    running: 'a0000000-0000-4000-8000-000000000003',
    success: 'a0000000-0000-4000-8000-000000000004',
    error: 'a0000000-0000-4000-8000-000000000005',
    crashed: 'a0000000-0000-4000-8000-000000000006',
    cancelled: 'a0000000-0000-4000-8000-000000000007',
    api_error: 'a0000000-0000-4000-8000-000000000008',
    team: 'a0000000-0000-4000-8000-000000000009',
  },
  runs: {
    running: 'd1000000-0000-4000-8000-000000000001',
    paused: 'd1000000-0000-4000-8000-000000000002',
    succeeded: 'd1000000-0000-4000-8000-000000000003',
    failed: 'd1000000-0000-4000-8000-000000000004',
    cancelled: 'd1000000-0000-4000-8000-000000000005',
    queued: 'd1000000-0000-4000-8000-000000000006',
    archived: 'd1000000-0000-4000-8000-000000000007',
  },
  gateStepRun: 'd2000000-0000-4000-8000-000000000022',
  messages: {
    gate: 'ee000000-0000-4000-8000-000000000001',
    jobFailed: 'ee000000-0000-4000-8000-000000000002',
    escalation: 'ee000000-0000-4000-8000-000000000003',
    delivered: 'ee000000-0000-4000-8000-000000000004',
    acknowledged: 'ee000000-0000-4000-8000-000000000005',
    toApp: 'ee000000-0000-4000-8000-000000000006',
    approval: 'ee000000-0000-4000-8000-000000000007',
  },
});

const P = WORLD.contexts.personal;
const T = WORLD.contexts.team;

function clock(now) {
  const ago = (ms) => new Date(now - ms).toISOString();
  const ahead = (ms) => new Date(now + ms).toISOString();
  return { ago, ahead, min: 60_000, hour: 3_600_000, day: 86_400_000 };
}

function usage(cost, input, output) {
  return { totalCostUsd: cost, inputTokens: input, outputTokens: output, cacheCreationTokens: Math.round(input / 10), cacheReadTokens: input * 3 };
}

function projects(t) {
  const base = {
    codeIndexable: true, gitRemote: null, repoSubpath: null, parentId: null, docsGlob: 'docs/**/*.md',
    fullSuite: 'before-review', fullSuiteCheck: null, testCommand: null, installCommand: null, testTimeoutMs: null, sensitivePaths: [],
  };
  return [
    { ...base, id: WORLD.projects.board, name: 'Board', slug: 'board', root: '/home/op/src/board', gitRemote: 'git@example.invalid:op/board.git', contextId: P, createdAt: t.ago(30 * t.day), testCommand: ['npm', 'test'] },
    { ...base, id: WORLD.projects.orchard, name: 'Orchard', slug: 'orchard', root: '/home/op/src/orchard', codeIndexable: false, contextId: P, createdAt: t.ago(12 * t.day), sensitivePaths: ['secrets/**'] },
    { ...base, id: WORLD.projects.atlas, name: 'Atlas API', slug: 'atlas-api', root: '/home/op/src/atlas', repoSubpath: 'services/api', contextId: T, createdAt: t.ago(5 * t.day), fullSuite: 'ci' },
  ];
}

function jobs(t) {
  const J = WORLD.jobs;
  const payload = (title) => ({ kind: 'worker-run', title, prompt: `${title}.`, provider: 'claude', model: 'sonnet' });
  const done = (status, started, ms, extra = {}) => ({
    status, startedAt: t.ago(started), finishedAt: t.ago(started - ms), durationMs: ms, ...extra,
  });
  return [
    makeJob({ id: J.queued, caller: 'board', priority: 3, queuedAt: t.ago(2 * t.min), contextId: P, projectId: WORLD.projects.board, payload: payload('Tidy the header layout'), deferralReason: 'slots-full' }),
    makeJob({ id: J.deferred, caller: 'sequence', callerJobId: WORLD.runs.running, priority: 2, queuedAt: t.ago(4 * t.min), contextId: P, projectId: WORLD.projects.board, payload: payload('Rename the settings module'), deferralReason: `file-conflict ${J.running}` }),
    makeJob({ id: J.running, caller: 'sequence', callerJobId: WORLD.runs.running, priority: 3, queuedAt: t.ago(20 * t.min), startedAt: t.ago(18 * t.min), status: 'running', contextId: P, projectId: WORLD.projects.board, payload: payload('Implement the usage chips'), usage: usage(0.42, 52000, 6100), numTurns: 14, toolMix: { Read: 9, Edit: 4, Bash: 3 } }),
    makeJob({ id: J.success, caller: 'board', queuedAt: t.ago(3 * t.hour), ...done('success', 3 * t.hour - t.min, 11 * t.min), contextId: P, projectId: WORLD.projects.orchard, payload: payload('Write the orchard README'), usage: usage(0.88, 91000, 12000), numTurns: 22, costSource: 'reported', toolMix: { Read: 12, Write: 2 } }),
    makeJob({ id: J.error, caller: 'scheduler', queuedAt: t.ago(6 * t.hour), ...done('error', 6 * t.hour, 4 * t.min), contextId: P, projectId: WORLD.projects.board, payload: payload('Nightly dependency bump'), error: { kind: 'stalled', message: 'worker stopped answering' }, usage: usage(0.12, 14000, 900), numTurns: 4 }),
    makeJob({ id: J.crashed, caller: 'sequence', queuedAt: t.ago(26 * t.hour), ...done('crashed', 26 * t.hour, 90_000), contextId: P, payload: payload('Refactor the graph layout'), error: { kind: 'crash', message: 'harness exited with signal 9' }, numTurns: null }),
    makeJob({ id: J.cancelled, caller: 'board', queuedAt: t.ago(2 * t.day), ...done('cancelled', 2 * t.day, 30_000), cancelRequested: true, contextId: P, payload: payload('Try the other approach') }),
    makeJob({ id: J.api_error, caller: 'scheduler', queuedAt: t.ago(3 * t.day), ...done('api_error', 3 * t.day, 5_000), contextId: P, payload: payload('Weekly summary'), error: { kind: 'api', message: 'provider answered 529 overloaded' } }),
    makeJob({ id: J.team, caller: 'board', queuedAt: t.ago(50 * t.min), ...done('success', 49 * t.min, 7 * t.min), contextId: T, projectId: WORLD.projects.atlas, payload: payload('Document the rate limits'), usage: usage(0.31, 30000, 4200), numTurns: 9 }),
  ];
}

function workerEvents(t) {
  const J = WORLD.jobs;
  const seqd = (list) => list.map((e, i) => ({ seq: i + 1, ...e }));
  return {
    [J.running]: seqd([
      { type: 'started', t: t.ago(18 * t.min), provider: 'claude', model: 'sonnet', orientation: 'implement' },
      { type: 'progress', t: t.ago(17 * t.min), phase: 'plan', statement: 'Reading the header components' },
      { type: 'tool', t: t.ago(16 * t.min), name: 'Read', phase: 'start', summary: 'src/header/Chips.tsx' },
      { type: 'tool', t: t.ago(16 * t.min), name: 'Read', phase: 'end', ok: true, summary: 'src/header/Chips.tsx' },
      { type: 'todo', t: t.ago(15 * t.min), items: [{ text: 'Read the chips', status: 'completed' }, { text: 'Add the meter tone', activeText: 'Adding the meter tone', status: 'in_progress' }, { text: 'Write tests', status: 'pending' }] },
      { type: 'degraded', t: t.ago(15 * t.min), feature: 'web search', level: 'emulated', note: 'through the fetch tool' },
      { type: 'message', t: t.ago(3 * t.min), text: 'The tone now follows the pace of the window.' },
    ]),
    [J.success]: seqd([
      { type: 'started', t: t.ago(3 * t.hour - t.min), provider: 'claude', model: 'sonnet', orientation: 'write' },
      { type: 'usage', t: t.ago(2 * t.hour + 55 * t.min), delta: { inputTokens: 91000, outputTokens: 12000 } },
      { type: 'result', t: t.ago(2 * t.hour + 50 * t.min), result: { status: 'success' } },
    ]),
    [J.error]: seqd([
      { type: 'started', t: t.ago(6 * t.hour), provider: 'codex', model: 'gpt-5', orientation: 'maintain' },
      { type: 'policy_deny', t: t.ago(6 * t.hour - t.min), tool: 'Bash', reason: 'network access is not allowed' },
      { type: 'stalled', t: t.ago(6 * t.hour - 3 * t.min), sinceMs: 120000 },
      { type: 'error', t: t.ago(6 * t.hour - 4 * t.min), reason: 'stalled', message: 'worker stopped answering' },
    ]),
  };
}

function definitions() {
  const route = (to, label = null) => ({ label, to });
  const codeTask = {
    name: 'code-task',
    version: 3,
    entry: 'plan',
    parallelism: 'serial',
    description: 'Plan, review and implement one change.',
    origin: { kind: 'builtin' },
    inputJsonSchema: {
      type: 'object',
      required: ['task'],
      properties: {
        task: { type: 'string', format: 'multiline', description: 'What to change.' },
        project: { type: 'string', format: 'project-id' },
        harness: { type: 'string', format: 'harness-model', enum: ['claude', 'claude:sonnet', 'claude:opus', 'codex', 'codex:gpt-5'] },
        draft: { type: 'boolean', default: false },
      },
    },
    steps: [
      { name: 'plan', kind: 'worker', description: 'Write a plan.', routes: [route('review')] },
      {
        name: 'review',
        kind: 'human',
        description: 'Approve the plan.',
        routes: [route('implement', 'approve'), route('plan', 'revise')],
        ackJsonSchema: { type: 'object', properties: { decision: { type: 'string', enum: ['approve', 'revise'] }, note: { type: 'string' } }, required: ['decision'] },
        actions: [
          { label: 'Approve', variant: 'primary', payload: { decision: 'approve' } },
          { label: 'Send back', variant: 'danger', payload: { decision: 'revise' }, textField: 'note', textRequired: true },
        ],
        showPrompt: true,
      },
      { name: 'implement', kind: 'worker', description: 'Make the change.', routes: [route(null, 'done'), route('implement', 'spendGuard')] },
    ],
  };
  return [
    codeTask,
    {
      name: 'docs-refresh',
      version: 1,
      entry: 'collect',
      parallelism: 'serial',
      description: 'Refresh the project documents.',
      origin: { kind: 'global', path: '/home/op/.orlim/sequence/docs-refresh.yaml' },
      inputJsonSchema: null,
      steps: [
        { name: 'collect', kind: 'transform', description: null, group: 'gather', routes: [route('write')] },
        { name: 'write', kind: 'worker', description: 'Rewrite stale pages.', routes: [route('accept')] },
        { name: 'accept', kind: 'acceptance', description: 'Check the links.', routes: [route(null)] },
      ],
    },
    {
      name: 'release-notes',
      version: 2,
      entry: 'draft',
      parallelism: 'serial',
      description: 'Draft the release notes of the board.',
      origin: { kind: 'project', projectId: WORLD.projects.board, projectSlug: 'board', path: '/home/op/src/board/.orlim/sequences/release-notes.yaml' },
      steps: [{ name: 'draft', kind: 'worker', description: null, routes: [route(null)] }],
    },
    {
      name: 'nightly-janitor',
      version: 1,
      entry: 'sweep',
      parallelism: 'serial',
      description: 'Maintenance sweep.',
      origin: { kind: 'builtin' },
      owner: 'system',
      steps: [{ name: 'sweep', kind: 'setup', description: null, routes: [route(null)] }],
    },
  ];
}

function runs(t) {
  const R = WORLD.runs;
  const stepRun = (id, stepName, kind, status, extra = {}) => ({
    id, stepName, attempt: 1, kind, status, startedAt: null, finishedAt: null, input: null, output: null, error: null, dispatchJobId: null, ...extra,
  });
  const runUsage = { workerSteps: 2, tokenSteps: 2, inputTokens: 143000, outputTokens: 18100, cacheCreationTokens: 14300, cacheReadTokens: 429000, turnSteps: 2, numTurns: 36, toolCalls: 30, workerMs: 1_320_000, gateMs: 600_000, costEstimated: false };
  const run = (fields) => ({
    sequenceName: 'code-task', sequenceVersion: 3, title: null, description: null, outcomeSummary: null, outcomeDetail: null,
    projectId: WORLD.projects.board, contextId: P, currentStep: null, startedAt: null, finishedAt: null, archivedAt: null,
    dependsOn: [], error: null, input: { task: 'Example task' }, costUsd: null, warnings: [], steps: [], ...fields,
  });
  return [
    run({
      id: R.running, title: 'Usage chips', status: 'running', currentStep: 'implement', createdAt: t.ago(40 * t.min), updatedAt: t.ago(18 * t.min), startedAt: t.ago(40 * t.min), costUsd: 0.61, usage: runUsage,
      input: { task: 'Show usage meters as chips in the header' },
      steps: [
        stepRun('d2000000-0000-4000-8000-000000000011', 'plan', 'worker', 'succeeded', { startedAt: t.ago(40 * t.min), finishedAt: t.ago(30 * t.min), output: { plan: 'Three small changes.' }, costUsd: 0.19 }),
        stepRun('d2000000-0000-4000-8000-000000000012', 'review', 'human', 'succeeded', { startedAt: t.ago(30 * t.min), finishedAt: t.ago(20 * t.min), output: { decision: 'approve' }, ackedBy: { kind: 'operator' } }),
        stepRun('d2000000-0000-4000-8000-000000000013', 'implement', 'worker', 'running', { startedAt: t.ago(18 * t.min), dispatchJobId: WORLD.jobs.running }),
      ],
    }),
    run({
      id: R.paused, title: 'Settings split', status: 'paused', currentStep: 'review', createdAt: t.ago(2 * t.hour), updatedAt: t.ago(90 * t.min), startedAt: t.ago(2 * t.hour),
      input: { task: 'Split the settings view into list and detail' },
      warnings: [{ code: 'stale-pin', source: 'sequence', message: 'The definition changed after this run started.', at: t.ago(100 * t.min), action: 'Re-pin the run to pick up version 3.' }],
      steps: [
        stepRun('d2000000-0000-4000-8000-000000000021', 'plan', 'worker', 'succeeded', { startedAt: t.ago(2 * t.hour), finishedAt: t.ago(95 * t.min), output: { plan: 'Use the split pane.' } }),
        stepRun(WORLD.gateStepRun, 'review', 'human', 'awaiting-human', {
          startedAt: t.ago(90 * t.min), input: { plan: 'Use the split pane.' },
          offeredActions: [{ label: 'Approve', variant: 'primary', payload: { decision: 'approve' } }, { label: 'Send back', variant: 'danger', payload: { decision: 'revise' }, textField: 'note', textRequired: true }],
        }),
      ],
    }),
    run({
      id: R.succeeded, title: 'Crash drain', status: 'succeeded', createdAt: t.ago(2 * t.day), updatedAt: t.ago(2 * t.day - t.hour), startedAt: t.ago(2 * t.day), finishedAt: t.ago(2 * t.day - t.hour), costUsd: 1.12, usage: runUsage,
      outcomeSummary: 'Crash files are drained at start-up.', outcomeDetail: 'Two files changed; tests added.',
      steps: [
        stepRun('d2000000-0000-4000-8000-000000000031', 'plan', 'worker', 'succeeded', { startedAt: t.ago(2 * t.day), finishedAt: t.ago(2 * t.day - 10 * t.min) }),
        stepRun('d2000000-0000-4000-8000-000000000032', 'review', 'human', 'succeeded', { ackedBy: { kind: 'deputy', instanceId: 'd-1', decisionId: 'dec-1' } }),
        stepRun('d2000000-0000-4000-8000-000000000033', 'implement', 'worker', 'failed', { attempt: 1, error: { kind: 'tests', message: '2 tests failed' } }),
        stepRun('d2000000-0000-4000-8000-000000000034', 'implement', 'worker', 'succeeded', { attempt: 2, output: { prUrl: 'https://github.com/op/board/pull/12' } }),
      ],
    }),
    run({
      id: R.failed, sequenceName: 'docs-refresh', sequenceVersion: 1, status: 'failed', createdAt: t.ago(3 * t.day), updatedAt: t.ago(3 * t.day - t.hour), startedAt: t.ago(3 * t.day), finishedAt: t.ago(3 * t.day - t.hour), projectId: WORLD.projects.orchard,
      error: { message: 'link check failed', failedStep: 'accept', failedAttempt: 1 },
      steps: [stepRun('d2000000-0000-4000-8000-000000000041', 'accept', 'acceptance', 'failed', { error: { kind: 'acceptance', message: '3 broken links' } })],
    }),
    run({ id: R.cancelled, status: 'cancelled', createdAt: t.ago(4 * t.day), updatedAt: t.ago(4 * t.day), finishedAt: t.ago(4 * t.day), projectId: null }),
    run({ id: R.queued, sequenceName: 'release-notes', sequenceVersion: 2, status: 'queued', createdAt: t.ago(t.min), updatedAt: t.ago(t.min), currentStep: 'draft', dependsOn: [R.running] }),
    run({ id: R.archived, status: 'succeeded', createdAt: t.ago(9 * t.day), updatedAt: t.ago(9 * t.day), finishedAt: t.ago(9 * t.day), archivedAt: t.ago(8 * t.day), contextId: T, projectId: WORLD.projects.atlas }),
  ];
}

function gateForms() {
  return {
    [WORLD.runs.paused]: {
      fields: [
        { key: 'decision', label: 'Decision', control: 'select', options: [{ label: 'Approve', value: 'approve', description: 'Go on to implement.' }, { label: 'Revise', value: 'revise' }], recommended: 'approve' },
        { key: 'budgetUsd', label: 'Budget (USD)', control: 'number', default: 2 },
        { key: 'draft', label: 'Open as draft', control: 'toggle', default: false },
        { key: 'note', label: 'Note', control: 'text', help: 'Guidance for the worker.' },
      ],
    },
  };
}

function gateBriefs() {
  return {
    [WORLD.runs.paused]: {
      headline: 'Approve the plan for the settings split',
      facts: [{ label: 'Files', value: '4' }, { label: 'Estimated cost', value: '$0.80' }],
      items: [{ label: 'Plan', text: 'Use the split pane with the stored ratio.' }],
      questions: [{ question: 'Keep the old table?', options: ['yes', 'no'], recommended: ['no'] }],
      truncated: false,
    },
  };
}

function messages(t) {
  const M = WORLD.messages;
  return [
    makeMessage({ id: M.gate, kind: 'human-ack', status: 'pending', severity: 'warning', title: 'Plan review: Settings split', body: 'The plan is ready for your review.', sourceApp: 'sequence', sourceRef: { runId: WORLD.runs.paused, stepRunId: WORLD.gateStepRun }, deepLink: `/sequence/run/${WORLD.runs.paused}`, createdAt: t.ago(90 * t.min), payload: { excerpt: 'Review the plan.', artifacts: [{ kind: 'link', url: 'https://example.invalid/plan', label: 'Plan' }] } }),
    makeMessage({ id: M.jobFailed, kind: 'info', status: 'pending', severity: 'error', title: 'Job failed: Nightly dependency bump', body: 'worker stopped answering', sourceApp: 'dispatch', sourceRef: { jobId: WORLD.jobs.error }, createdAt: t.ago(6 * t.hour - 4 * t.min) }),
    // The deputy's escalation was withdrawn when the deputy ended, and its message expired with it.
    makeMessage({ id: M.escalation, kind: 'human-ack', status: 'expired', severity: 'warning', title: 'Deputy needs a decision', body: '', sourceApp: 'deputy', sourceRef: { escalationId: 'e0000000-0000-4000-8000-000000000001', runId: WORLD.runs.running }, createdAt: t.ago(t.day + 30 * t.min), deliveredAt: t.ago(t.day + 29 * t.min), expiredAt: t.ago(t.day) }),
    makeMessage({ id: M.approval, kind: 'human-ack', status: 'delivered', severity: 'warning', title: 'Approve the release notes', body: 'The notes are drafted.', sourceApp: 'sequence', sourceRef: { runId: WORLD.runs.running }, createdAt: t.ago(30 * t.min), deliveredAt: t.ago(29 * t.min) }),
    makeMessage({ id: M.delivered, kind: 'info', status: 'delivered', title: 'Memory review waiting', body: 'Two memories wait for review.', sourceApp: 'memory', deepLink: '/memory/review', createdAt: t.ago(5 * t.hour), deliveredAt: t.ago(5 * t.hour) }),
    makeMessage({ id: M.acknowledged, kind: 'info', status: 'acknowledged', title: 'Run finished: Crash drain', sourceApp: 'sequence', sourceRef: { runId: WORLD.runs.succeeded }, createdAt: t.ago(2 * t.day - t.hour), deliveredAt: t.ago(2 * t.day - t.hour), acknowledgedAt: t.ago(2 * t.day - 50 * t.min) }),
    makeMessage({ id: M.toApp, kind: 'info', status: 'pending', title: 'Rebuild index', target: { kind: 'app', appName: 'code-index' }, sourceApp: 'janitor', createdAt: t.ago(t.hour) }),
  ];
}

function memories(t) {
  const mem = (id, fields) => ({
    id, sourceType: 'operator', status: 'approved', scope: 'global', projectId: null, tags: [], importance: 0.5, decayExempt: false, outcomeCount: 0,
    stale: null, deletedAt: null, createdAt: t.ago(t.day), contextId: P, ...fields,
  });
  return [
    mem('e1000000-0000-4000-8000-000000000001', { content: 'Run the board tests with npm test in apps/board.', scope: 'project', projectId: WORLD.projects.board, tags: ['kind:howto', 'tier:core'], importance: 0.8, decayExempt: true, createdAt: t.ago(10 * t.day) }),
    mem('e1000000-0000-4000-8000-000000000002', { content: 'Prefer small pull requests.', tags: ['kind:preference'], createdAt: t.ago(4 * t.day) }),
    mem('e1000000-0000-4000-8000-000000000003', { content: 'The nightly bump stalls on network access.', status: 'pending', sourceType: 'worker', tags: ['category:ops'], createdAt: t.ago(6 * t.hour), origin: { contextId: T, name: 'Atlas team' } }),
    mem('e1000000-0000-4000-8000-000000000004', { content: 'Atlas rate limits are 100 requests a minute.', scope: 'project', projectId: WORLD.projects.atlas, contextId: T, stale: { reason: 'source document changed', since: t.ago(t.day) } }),
  ];
}

function library(t) {
  const doc = (id, fields) => ({
    id, category: 'note', format: 'markdown', scope: 'global', projectId: null, tags: [], sourcePath: null,
    createdAt: t.ago(3 * t.day), updatedAt: t.ago(3 * t.day), contextId: P, ...fields,
  });
  return [
    doc('f1000000-0000-4000-8000-000000000001', { title: 'How the board finds the orchestrator', category: 'decision', tags: ['board', 'wsl'], body: '## Rule\n\nThe board looks in `$HOME/.orlim/bin`.', updatedAt: t.ago(t.day) }),
    doc('f1000000-0000-4000-8000-000000000002', { title: 'Board architecture', category: 'project-doc', scope: 'project', projectId: WORLD.projects.board, body: '# Board\n\nA shell and a web view.', sourcePath: 'docs/architecture.md' }),
    doc('f1000000-0000-4000-8000-000000000003', { title: 'Status page', format: 'html', category: 'rnd', body: '<h1>Status</h1><p>All good.</p>', contextId: T }),
  ];
}

function ideas(t) {
  const idea = (id, fields) => ({
    id, kind: 'feature', scope: 'project', projectId: WORLD.projects.board, contextId: P, files: [], impact: null, effort: null,
    impactSource: null, effortSource: null, status: 'open', mergedInto: null, pinned: false, owner: '(unattributed)', createdAt: t.ago(2 * t.day),
    occurrences: 1, triageState: null, triageNote: null, cullNote: null, originId: null, originKind: null, origin: null, ...fields,
  });
  return [
    idea('1d000000-0000-4000-8000-000000000001', { prompt: 'Show the pace of each usage meter in its tooltip.', files: ['apps/board/src/header/Chips.tsx'], impact: 0.7, effort: 0.2, impactSource: 'triage', effortSource: 'verified', owner: 'header', pinned: true }),
    idea('1d000000-0000-4000-8000-000000000002', { prompt: 'Retry a stalled job once before failing it.', kind: 'process', scope: 'global', projectId: null, impact: 0.5, impactSource: 'operator', occurrences: 3, originId: WORLD.jobs.error, originKind: 'dispatch_job' }),
    idea('1d000000-0000-4000-8000-000000000003', { prompt: 'Document the rate limits in the README.', kind: 'rule-gap', projectId: WORLD.projects.atlas, contextId: T, status: 'promoted' }),
  ];
}

function usageSnapshots(t) {
  return [
    {
      provider: 'claude', ok: true, polledAt: t.ago(2 * t.min), attemptedAt: t.ago(2 * t.min), error: null,
      meters: [
        { id: 'five_hour', label: '5h', utilization: 0.42, resetsAt: t.ahead(150 * t.min), windowMinutes: 300 },
        { id: 'seven_day', label: '7d', utilization: 0.63, resetsAt: t.ahead(3 * t.day), windowMinutes: 10080 },
        { id: 'extra', label: 'Extra', utilization: 0.1, resetsAt: null },
      ],
      headroom: { budgetMeterId: 'extra', beyondLimit: false, available: true, detail: '$40 of $50 left' },
    },
    {
      provider: 'codex', ok: true, polledAt: t.ago(2 * t.min), attemptedAt: t.ago(2 * t.min), error: null,
      meters: [{ id: 'five_hour', label: '5h', utilization: 0.87, resetsAt: t.ahead(40 * t.min), windowMinutes: 300 }],
    },
    {
      provider: 'gemini', ok: false, polledAt: t.ago(3 * t.hour), attemptedAt: t.ago(2 * t.min),
      error: '<html><head><title>502</title></head><body><h1>Bad gateway</h1></body></html>',
      meters: [{ id: 'daily', label: 'Day', utilization: 0.2, resetsAt: t.ahead(5 * t.hour), windowMinutes: 1440 }],
    },
  ];
}

function foreman(t) {
  const svc = (fields) => ({ green: true, detail: 'healthy', available: true, startedAt: t.ago(2 * t.hour), code: { stale: false }, ...fields });
  return {
    report: {
      overall: 'green',
      checkedAt: t.ago(0),
      services: {
        dispatch: svc({}),
        messaging: svc({}),
        sequence: svc({}),
        scheduler: svc({ code: { stale: true } }),
        ollama: svc({ green: false, available: false, detail: 'no model host on this machine' }),
      },
      // The stack is up under its supervisor.
      supervisor: { running: true, pid: 4242, startedAt: t.ago(2 * t.hour), code: { stale: false } },
      schema: { ok: true, detail: 'schema current', behind: [], unreachable: [], observedAt: t.ago(t.min) },
      maintenance: { held: false, holder: null },
      pendingRestarts: [],
    },
    doctor: { ok: true, checks: [{ name: 'database', ok: true }, { name: 'daemon token', ok: true }, { name: 'model host', ok: true }] },
    models: {
      providers: [
        { provider: 'claude', ok: true, models: [{ slug: 'sonnet' }, { slug: 'opus' }, { slug: 'haiku' }] },
        { provider: 'codex', ok: true, models: [{ slug: 'gpt-5' }] },
        { provider: 'gemini', ok: false, kind: 'auth' },
      ],
    },
  };
}

// A deputy that has ended, with the decision a run's gate records and the
// escalation its end withdrew; a new one can be started.
function deputy(t) {
  const id = 'd-1';
  const charter = {
    plans: 'ask', merges: 'ask', sendBacks: 'ask', sendBackLimit: 3, retries: 'ask', newRuns: 'none', deploy: 'none',
    budget: { spendCeilingUsd: null, maxOpenRuns: 3, deadline: null }, notify: 'escalations', decisionLlm: { provider: 'claude', model: 'default' },
  };
  const decision = {
    id: 'dec-1', instanceId: id, verdict: 'approve', reasoning: 'The review found no blocking issue.', createdAt: t.ago(2 * t.day),
    subject: { runId: WORLD.runs.succeeded }, action: { kind: 'ack-gate' },
  };
  return {
    instance: {
      id, projectId: WORLD.projects.board, projectName: 'Board', goal: 'Ship the usage chips', instructions: '', createdAt: t.ago(3 * t.day),
      updatedAt: t.ago(t.day), contextId: P, preset: 'check-with-me', endedAt: t.ago(t.day), charter, state: 'ended',
    },
    decisions: [decision],
    ledger: [
      { kind: 'decision', instruction: null, ...decision, subjectKind: 'gate', actor: 'deputy', dedupeKey: null, evidence: [{ source: 'run', ref: WORLD.runs.succeeded }] },
      {
        kind: 'escalation', id: 'e0000000-0000-4000-8000-000000000001', instanceId: id, question: 'Merge the release branch now?', createdAt: t.ago(t.day + 30 * t.min),
        decisionId: null, answer: null, answeredBy: null, answeredAt: null, dedupeKey: null, messageId: WORLD.messages.escalation, state: 'withdrawn',
      },
      { kind: 'control', instruction: null, id: 'ctl-1', instanceId: id, controlKind: 'end', actor: 'operator', createdAt: t.ago(t.day), reason: 'goal reached' },
    ],
    chats: [],
  };
}

// The sample world as a state object, without writing it.
export function worldState(now = Date.now()) {
  const t = clock(now);
  const s = emptyState();
  s.contexts = [
    { tenantId: P, tenantName: null, default: true, role: 'owner', personal: true },
    { tenantId: T, tenantName: 'Atlas team', default: false, role: 'admin' },
  ];
  s.projects = projects(t);
  s.bindings = s.projects.map((p) => ({ contextId: p.contextId, projectId: p.id, root: p.root }));
  s.dispatch.jobs = jobs(t);
  s.dispatch.workerEvents = workerEvents(t);
  s.dispatch.maxSlots = 1;
  s.sequences = { definitions: definitions(), runs: runs(t), shadowedBuiltins: [], gateForms: gateForms(), gateBriefs: gateBriefs() };
  s.messages = messages(t);
  s.memories = memories(t);
  s.library = library(t);
  s.ideas = ideas(t);
  s.usage = { snapshots: usageSnapshots(t) };
  s.foreman = foreman(t);
  s.supervisor.loaded = true;
  s.deputy = deputy(t);
  s.codeIndex = codeIndexWorld(t, WORLD.projects);
  s.settings = { sequence: { defaultRunStatuses: 'running,paused' }, usage: { 'provider.gemini.header': 'hide' } };
  addFormsWorld(s, t, WORLD);
  addConsoleWorld(s, now, WORLD);
  addSequenceRunsWorld(s, t, WORLD);
  addMemoryWorld(s, t, WORLD);
  addLibraryWorld(s, t, WORLD);
  addSequenceDesignWorld(s);
  addRunDetailWorld(s, t, WORLD);
  addIdeasWorld(s, t, WORLD);
  addBrainWorld(s, WORLD);
  return s;
}

// Writes the sample world into the state file of an Orlim home.
export function seedWorld(home, { env = {}, now } = {}) {
  const state = worldState(now);
  placeFormsFiles(state, home);
  writeJobLogs(home, state);
  new Store(statePathFor(home, env)).write(state);
  return state;
}
