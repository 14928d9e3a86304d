// Sample data of the decision panels: a gate with a form, brief, questions,
// artefacts and a pull request; a worker step parked on questions; a running
// job with an open relay question set; the gh and git answers.
import fs from 'node:fs';
import path from 'node:path';
import { makeMessage } from '../messages.js';

export const FORMS_WORLD = Object.freeze({
  runs: { mergeGate: 'd1000000-0000-4000-8000-000000000108', parkedWorker: 'd1000000-0000-4000-8000-000000000109' },
  stepRuns: { mergeGate: 'd2000000-0000-4000-8000-000000000182', parkedWorker: 'd2000000-0000-4000-8000-000000000192' },
  messages: { mergeGate: 'ee000000-0000-4000-8000-000000000108', parkedWorker: 'ee000000-0000-4000-8000-000000000109' },
  relayQuestion: 'f0000000-0000-4000-8000-000000000101',
  pullRequest: 'https://github.com/op/board/pull/12',
  planFile: 'tmp/forms/plan.md',
  repo: '/home/op/src/board',
});

const F = FORMS_WORLD;

const reviewBody = [
  'Plan reviewed against the acceptance criteria.',
  '',
  '- **Blocking** the migration drops the old column before the copy',
  '- should fix: name the new flag after what it does',
  '- nit: trailing space in the README',
  '- verified the unit tests pass',
  '',
  'Ready once the first item is fixed.',
].join('\n');

function steps(t, W) {
  return {
    mergeGate: [
      stepRun('d2000000-0000-4000-8000-000000000181', 'implement', 'worker', 'succeeded', { startedAt: t.ago(50 * t.min), finishedAt: t.ago(30 * t.min), output: { prUrl: F.pullRequest } }),
      stepRun(F.stepRuns.mergeGate, 'review', 'human', 'awaiting-human', {
        startedAt: t.ago(25 * t.min),
        input: { grade: 'B', verdict: 'needs one fix', findings: reviewBody },
        offeredActions: [
          { label: 'Merged', variant: 'primary', payload: { merged: true } },
          { label: 'Answer', payload: { decision: 'answer' }, textField: 'note', picksField: 'answers' },
          { label: 'Send back', variant: 'danger', payload: { decision: 'revise' }, textField: 'note', textRequired: true },
        ],
      }),
    ],
    parkedWorker: [
      stepRun(F.stepRuns.parkedWorker, 'implement', 'worker', 'awaiting-human', { startedAt: t.ago(15 * t.min), dispatchJobId: W.jobs.running }),
    ],
  };
}

const stepRun = (id, stepName, kind, status, extra = {}) => ({
  id, stepName, attempt: 1, kind, status, startedAt: null, finishedAt: null, input: null, output: null, error: null, dispatchJobId: null, ...extra,
});

export function formsRuns(t, W) {
  const run = (fields) => ({
    sequenceName: 'code-task', sequenceVersion: 3, title: null, description: null, outcomeSummary: null, outcomeDetail: null,
    projectId: W.projects.board, contextId: W.contexts.personal, currentStep: null, startedAt: null, finishedAt: null, archivedAt: null,
    dependsOn: [], error: null, input: { task: 'Split the settings view' }, costUsd: null, warnings: [], steps: [], ...fields,
  });
  const s = steps(t, W);
  return [
    run({ id: F.runs.mergeGate, title: 'Merge the settings PR', status: 'paused', currentStep: 'review', createdAt: t.ago(55 * t.min), updatedAt: t.ago(25 * t.min), startedAt: t.ago(55 * t.min), steps: s.mergeGate }),
    run({ id: F.runs.parkedWorker, title: 'Budget check', status: 'paused', currentStep: 'implement', createdAt: t.ago(20 * t.min), updatedAt: t.ago(15 * t.min), startedAt: t.ago(20 * t.min), steps: s.parkedWorker }),
  ];
}

const questions = [
  { header: 'Scope', question: 'Ship the migration in this PR?', options: [{ label: 'Yes', description: 'One PR, one review.' }, { label: 'Split it', recommended: true, description: 'A second PR for the migration.' }] },
  { question: 'Which checks must pass?', multiSelect: true, options: [{ label: 'unit' }, { label: 'e2e', recommended: true }, { label: 'lint' }] },
];

const spendGuard = [
  { header: 'Spend guard', question: 'The step has spent $4.10 of its $4.00 budget. Go on?', options: [{ label: 'Continue', description: 'Raise the budget by $2.' }, { label: 'Stop here', recommended: true }] },
  { question: 'Keep the half-done branch?', options: [{ label: 'Keep', recommended: true }, { label: 'Delete' }] },
];

export function formsMessages(t, W) {
  return [
    makeMessage({
      id: F.messages.mergeGate, kind: 'human-ack', status: 'pending', severity: 'warning', title: 'Merge review: settings split', body: reviewBody,
      sourceApp: 'sequence', sourceRef: { runId: F.runs.mergeGate, stepRunId: F.stepRuns.mergeGate }, deepLink: `/sequence/run/${F.runs.mergeGate}`, createdAt: t.ago(25 * t.min),
      payload: {
        showPrompt: true,
        artifacts: [
          { kind: 'file', path: `/home/op/.orlim/${F.planFile}`, label: 'Plan', mediaType: 'text/markdown' },
          { kind: 'link', url: F.pullRequest, label: 'Pull request' },
          { kind: 'questions', questions },
          { kind: 'note', text: 'an artefact kind the board has no renderer for' },
        ],
      },
    }),
    makeMessage({
      id: F.messages.parkedWorker, kind: 'human-ack', status: 'pending', severity: 'warning', title: 'Step implement is waiting on an answer',
      sourceApp: 'sequence', sourceRef: { runId: F.runs.parkedWorker, stepRunId: F.stepRuns.parkedWorker, jobId: W.jobs.running }, deepLink: `/sequence/run/${F.runs.parkedWorker}`, createdAt: t.ago(15 * t.min),
      payload: { artifacts: [{ kind: 'questions', questions: spendGuard }] },
    }),
  ];
}

export function formsGateForms() {
  return {
    [F.runs.mergeGate]: {
      initialPreview: true,
      fields: [
        { key: 'strategy', label: 'Merge strategy', control: 'select', options: [{ label: 'Squash', value: 'squash' }, { label: 'Rebase', value: 'rebase' }, { label: 'Merge commit', value: 'merge' }], default: 'squash' },
        {
          key: 'cleanup', label: 'Branch clean-up', control: 'select',
          options: [{ label: 'Delete the branch', value: 'delete' }, { label: 'Keep the branch', value: 'keep' }, { label: 'Archive the branch', value: 'archive' }],
          optionsBy: { field: 'strategy', options: { squash: ['delete', 'keep'], rebase: ['delete', 'keep'], merge: ['keep', 'archive'] }, defaults: { squash: 'delete', rebase: 'delete', merge: 'keep' } },
          default: 'delete',
        },
        { key: 'followUp', label: 'Follow-up note', control: 'text', help: 'Posted on the pull request after the merge.' },
      ],
    },
  };
}

export function formsGateBriefs() {
  return {
    [F.runs.mergeGate]: {
      headline: 'Merge the settings split once the blocking finding is fixed',
      facts: [{ label: 'Grade', value: 'B' }, { label: 'Findings', value: '1 blocking, 1 should-fix, 1 nit' }],
      items: [], questions: [], truncated: false,
    },
  };
}

export function formsRelay(t, W) {
  return {
    questions: [
      {
        id: F.relayQuestion, jobId: W.jobs.running, status: 'open', contract: 'sequence', askedAt: t.ago(t.min), expiresAt: t.ahead(10 * t.min),
        questions: [
          { header: 'Chip order', question: 'Which meter goes first in the header?', options: [{ label: 'Claude', recommended: true }, { label: 'Codex' }] },
          { question: 'Show the reset time?', options: [{ label: 'Always' }, { label: 'On hover', recommended: true }] },
        ],
      },
    ],
    messages: [],
  };
}

export function formsSourceControl() {
  return {
    pullRequests: { [F.pullRequest]: { state: 'MERGED', mergedAt: '2026-12-15T10:00:00Z', mergeable: 'UNKNOWN' } },
    repos: { [F.repo]: { originHead: 'origin/main', head: 'settings-split' } },
  };
}

/** Adds the decision panels' records to a world state. */
export function addFormsWorld(s, t, W) {
  s.sequences.runs.push(...formsRuns(t, W));
  s.messages.push(...formsMessages(t, W));
  Object.assign(s.sequences.gateForms, formsGateForms());
  Object.assign(s.sequences.gateBriefs, formsGateBriefs());
  s.relay = formsRelay(t, W);
  s.sourceControl = formsSourceControl();
}

/** The artefact file the gate names, written into the seeded home, and its path in the state. */
export function placeFormsFiles(state, home) {
  const file = path.join(home, F.planFile);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '# Plan\n\n1. Copy the column.\n2. Switch the readers.\n3. Drop the old column.\n');
  const gate = state.messages.find((m) => m.id === F.messages.mergeGate);
  const artefact = gate?.payload.artifacts.find((a) => a.kind === 'file');
  if (artefact) artefact.path = file;
}
