// Sample runs of the run detail: a running run on a 60-step sequence it is
// pinned to (with an acceptance result along the way), and a worker step the
// daemon parked after it failed the same way three times.
import { makeMessage } from '../messages.js';

export const RUN_DETAIL_WORLD = Object.freeze({
  runs: { long: 'd1000000-0000-4000-8000-000000000301', escalated: 'd1000000-0000-4000-8000-000000000302' },
  stepRuns: { escalated: 'd2000000-0000-4000-8000-000000000324' },
  messages: { escalated: 'ee000000-0000-4000-8000-000000000302' },
  longSteps: 60,
  // How many steps of its path the long run has reached; the last one runs.
  longReached: 6,
});

const D = RUN_DETAIL_WORLD;
const GROUPS = ['build', 'verify', 'package', 'publish'];

export const longStepName = (i) => `step-${String(i).padStart(2, '0')}`;
const longKind = (i) => [i % 8 === 3 ? 'acceptance' : 'setup', 'human', 'worker', 'transform'][(i + 1) % 4];
const longStepRunId = (i) => `d2000000-0000-4000-8000-0000000031${String(i).padStart(2, '0')}`;
const isHub = (i) => i % 4 === 1;

/**
 * Twenty loose steps, then four groups of ten. Every fourth step is a hub that
 * routes to one of the three steps after it, and those three go on to the next
 * hub; a check after each hub loops back to it.
 */
export function longDefinition() {
  const steps = [];
  for (let i = 1; i <= D.longSteps; i++) {
    const nextHub = i + 4 - ((i - 1) % 4);
    const routes = isHub(i)
      ? [1, 2, 3].filter((k) => i + k <= D.longSteps).map((k) => ({ label: ['fast', 'full', 'manual'][k - 1], to: longStepName(i + k) }))
      : [{ label: null, to: nextHub <= D.longSteps ? longStepName(nextHub) : null }];
    if (i % 4 === 3) routes.push({ label: 'retry', to: longStepName(i - 2) });
    const step = { name: longStepName(i), kind: longKind(i), description: null, routes };
    if (i > 20) step.group = GROUPS[Math.floor((i - 21) / 10)];
    steps.push(step);
  }
  return {
    name: 'long-pipeline', version: 1, entry: longStepName(1), parallelism: 'serial', description: 'Sixty steps from checkout to publish.',
    origin: { kind: 'global', path: '/home/op/.orlim/sequence/long-pipeline.yaml' }, inputJsonSchema: null, steps,
  };
}

/** The steps the long run takes: each hub, then the "full" branch after it. */
export const longPathStep = (n) => 4 * Math.floor((n - 1) / 2) + 1 + ((n - 1) % 2) * 2;

const stepRun = (id, stepName, kind, status, extra = {}) => ({
  id, stepName, attempt: 1, kind, status, startedAt: null, finishedAt: null, input: null, output: null, error: null, dispatchJobId: null, ...extra,
});

/** The long run's step runs when it has reached `reached` steps of its path: the last runs, the others are done. */
export function longRunSteps(t, reached) {
  const steps = [];
  for (let n = 1; n <= reached; n++) {
    const i = longPathStep(n);
    const done = n < reached;
    const output = longKind(i) === 'acceptance' ? { state: 'passed', evidence: `unit \`npm test\`: exit 0 (${1000 + i}ms)\nlint \`npm run lint\`: exit 0 (310ms)` } : null;
    steps.push(stepRun(longStepRunId(i), longStepName(i), longKind(i), done ? 'succeeded' : 'running', {
      startedAt: t.ago((40 - n * 3) * t.min), finishedAt: done ? t.ago((38 - n * 3) * t.min) : null, output: done ? output : null,
    }));
  }
  return steps;
}

export function addRunDetailWorld(s, t, W) {
  s.sequences.definitions.push(longDefinition());
  const run = (fields) => ({
    sequenceVersion: 1, title: null, description: null, outcomeSummary: null, outcomeDetail: null, projectId: W.projects.board,
    contextId: W.contexts.personal, finishedAt: null, archivedAt: null, dependsOn: [], error: null, costUsd: null, warnings: [], ...fields,
  });
  s.sequences.runs.push(
    run({
      id: D.runs.long, sequenceName: 'long-pipeline', title: 'Nightly release build', status: 'running', currentStep: longStepName(longPathStep(D.longReached)),
      createdAt: t.ago(40 * t.min), updatedAt: t.ago(24 * t.min), startedAt: t.ago(40 * t.min), input: { brief: 'Build, verify and publish the nightly.' },
      steps: longRunSteps(t, D.longReached),
    }),
    run({
      id: D.runs.escalated, sequenceName: 'code-task', sequenceVersion: 3, title: 'Flaky import fix', status: 'paused', currentStep: 'implement',
      createdAt: t.ago(70 * t.min), updatedAt: t.ago(12 * t.min), startedAt: t.ago(70 * t.min), input: { task: 'Fix the import cycle in the settings module' },
      steps: [
        stepRun('d2000000-0000-4000-8000-000000000321', 'plan', 'worker', 'succeeded', { startedAt: t.ago(70 * t.min), finishedAt: t.ago(60 * t.min), dispatchJobId: W.jobs.success }),
        stepRun('d2000000-0000-4000-8000-000000000322', 'implement', 'worker', 'failed', { startedAt: t.ago(55 * t.min), finishedAt: t.ago(45 * t.min), error: { kind: 'worker', message: 'ImportError: cannot import name settings_store' } }),
        stepRun('d2000000-0000-4000-8000-000000000323', 'implement', 'worker', 'failed', { attempt: 2, startedAt: t.ago(40 * t.min), finishedAt: t.ago(30 * t.min), error: { kind: 'worker', message: 'ImportError: cannot import name settings_store' } }),
        stepRun(D.stepRuns.escalated, 'implement', 'worker', 'awaiting-human', { attempt: 3, startedAt: t.ago(25 * t.min), dispatchJobId: W.jobs.error }),
      ],
    }),
  );
  s.messages.push(
    makeMessage({
      id: D.messages.escalated, kind: 'human-ack', status: 'pending', severity: 'warning', title: 'Step implement keeps failing',
      body: 'Three attempts ended with: ImportError: cannot import name settings_store',
      sourceApp: 'sequence', sourceRef: { runId: D.runs.escalated, stepRunId: D.stepRuns.escalated }, deepLink: `/sequence/run/${D.runs.escalated}`, createdAt: t.ago(12 * t.min),
      payload: { actions: [{ label: 'Retry (force)', variant: 'primary', payload: { action: 'retry' } }] },
    }),
  );
}
