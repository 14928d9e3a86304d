import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createHome, WORLD } from './harness.js';
import { RUN_DETAIL_WORLD as D, longPathStep, longStepName } from './lib/world/run-detail.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));

describe('runs of the run detail', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('the long run describes the 60-step sequence it is pinned to, and runs its current step', async () => {
    const run = lastJson((await home.run('sequence', ['status', D.runs.long])).stdout);
    assert.ok(S.isSequenceRun(run));
    assert.equal(run.currentStep, longStepName(longPathStep(D.longReached)));
    assert.equal(run.steps.at(-1).status, 'running');
    const spec = lastJson((await home.run('sequence', ['describe', 'long-pipeline', '--run', D.runs.long])).stdout);
    assert.equal(spec.steps.length, D.longSteps);
    const names = new Set(spec.steps.map((s) => s.name));
    assert.ok(spec.steps.every((s) => s.routes.every((r) => r.to === null || names.has(r.to))));
    assert.ok(run.steps.some((s) => s.kind === 'acceptance' && s.output?.state === 'passed'));
  });

  test('the escalated park is found by its step run and offers only a retry', async () => {
    const ref = JSON.stringify({ runId: D.runs.escalated, stepRunId: D.stepRuns.escalated });
    const found = lastJson((await home.run('messaging', ['find-by-source-ref', '--source-app', 'sequence', '--source-ref', ref])).stdout);
    assert.equal(found.length, 1);
    assert.deepEqual(found[0].payload.actions.map((a) => a.payload.action), ['retry']);
    assert.ok(!found[0].payload.artifacts);
  });

  test('an instruction to the running job lands in its inbox', async () => {
    const sent = lastJson((await home.run('relay', ['send-message', '--job-id', WORLD.jobs.running, '--kind', 'instruction', '--body=keep the old name'])).stdout);
    assert.equal(sent.status, 'pending');
    const inbox = lastJson((await home.run('relay', ['inbox', WORLD.jobs.running])).stdout);
    assert.deepEqual(inbox.map((m) => m.body), ['keep the old name']);
  });
});
