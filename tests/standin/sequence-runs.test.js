import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createHome } from './harness.js';
import { SEQUENCE_RUNS_WORLD, addManyRuns } from './lib/world/sequence-runs.js';
import { SEQUENCE_VARIANTS, addMalformedRuns } from './lib/world/sequence-variants.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));

describe('runs of the runs console', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('the sample world holds a run in every status, archived ones and a parked gate', async () => {
    const runs = lastJson((await home.run('sequence', ['runs'])).stdout);
    assert.ok(runs.every(S.isSequenceRun));
    assert.deepEqual([...new Set(runs.map((r) => r.status))].sort(), ['blocked', 'cancelled', 'failed', 'paused', 'queued', 'running', 'succeeded']);
    assert.ok(runs.some((r) => r.archivedAt));
    assert.ok(runs.some((r) => r.steps.some((s) => s.kind === 'human' && s.status === 'awaiting-human')));
    const blocked = runs.find((r) => r.id === SEQUENCE_RUNS_WORLD.runs.blocked);
    assert.equal(blocked.status, 'blocked');
    assert.equal(blocked.dependsOn.length, 1);
  });

  test('many runs page by the limit and count in the summary', async () => {
    home.mutateState((s) => addManyRuns(s, 5000));
    const page = lastJson((await home.run('sequence', ['runs', '--limit', '100'])).stdout);
    assert.equal(page.length, 100);
    const summary = lastJson((await home.run('sequence', ['runs', '--summary', '--status', 'failed'])).stdout);
    assert.ok(S.isRunListSummary(summary));
    assert.ok(summary.total >= 5000 / 7);
  });

  test('the malformed-runs variant prints its records as they are, and leaves the shared world alone', async () => {
    const before = lastJson((await home.run('sequence', ['runs', '--limit', '10000'])).stdout);
    assert.ok(!before.some((r) => Object.values(SEQUENCE_VARIANTS.runs).includes(r.id)));
    home.mutateState((s) => addMalformedRuns(s));
    const runs = lastJson((await home.run('sequence', ['runs', '--limit', '10000'])).stdout);
    const nameless = runs.find((r) => r.id === SEQUENCE_VARIANTS.runs.nameless);
    assert.ok(nameless && !('sequenceName' in nameless));
    const status = lastJson((await home.run('sequence', ['status', SEQUENCE_VARIANTS.runs.brokenStep])).stdout);
    assert.deepEqual(status.steps.map((s) => s.id ?? null), ['d2000000-0000-4000-8000-000000000411', null, 'd2000000-0000-4000-8000-000000000413']);
  });
});
