import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { WORLD, createHome } from './harness.js';
import { CONSOLES, seedManyJobs } from './lib/world/consoles.js';
import { emptyState } from './lib/state.js';

const lastJson = (text) => JSON.parse(text.trim().split('\n').filter(Boolean).at(-1));
const S = CONSOLES.schedules;

describe('scheduler and directives programs', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('lists schedules by status and context', async () => {
    const all = lastJson((await home.run('scheduler', ['list'])).stdout);
    assert.deepEqual(all.map((s) => s.id).sort(), Object.values(S).sort());
    const paused = lastJson((await home.run('scheduler', ['list', '--status', 'paused'])).stdout);
    assert.deepEqual(paused.map((s) => s.id), [S.weekly]);
    const team = lastJson((await home.run('scheduler', ['list', '--context', WORLD.contexts.team])).stdout);
    assert.deepEqual(team, []);
  });

  test('answers the exit codes of a missing, a moved-on and a badly given schedule', async () => {
    const cases = [
      [['pause', 'nope'], 67, /schedule not found: nope/],
      [['history', 'nope'], 67, /schedule not found/],
      [['resume', S.nightly], 68, /is active/],
      [['delete', S.sweep], 2, /registry-managed/],
      [['update', S.nightly, '--every', '1500ms'], 64, /whole numbers of s, m, h or d/],
      [['update', S.nightly, '--every', '1h', '--cron', '0 * * * *'], 64, /one of/],
      [['schedule', '--kind', 'worker', '--every', '1h'], 64, /--file/],
    ];
    for (const [args, code, stderr] of cases) {
      const run = await home.run('scheduler', args);
      assert.equal(run.code, code, args.join(' '));
      assert.match(run.stderr, stderr);
    }
  });

  test('creates, edits, pauses, fires and deletes a worker schedule', async () => {
    const file = path.join(home.orlimHome, 'tmp', 'payload.json');
    fs.writeFileSync(file, JSON.stringify({ prompt: 'Check the links.', project: { name: 'global', workingDir: '/w' } }));
    const made = await home.run('scheduler', ['schedule', '--caller', 'board', '--kind', 'worker', '--name', 'links', '--every', '1h 30m', '--file', file]);
    assert.equal(made.code, 0, made.stderr);
    const row = lastJson(made.stdout);
    assert.equal(row.intervalMs, 5_400_000);
    const edited = lastJson((await home.run('scheduler', ['update', row.id, '--name', 'link check'])).stdout);
    assert.equal(edited.intervalMs, 5_400_000, 'an update without a trigger keeps it');
    assert.equal(lastJson((await home.run('scheduler', ['pause', row.id])).stdout).status, 'paused');
    const fire = lastJson((await home.run('scheduler', ['fire', row.id])).stdout);
    const job = home.readState().dispatch.jobs.find((j) => j.id === fire.dispatchJobId);
    assert.equal(job.caller, 'scheduler');
    assert.equal(job.payload.prompt, 'Check the links.');
    const history = lastJson((await home.run('scheduler', ['history', row.id])).stdout);
    assert.deepEqual(history.map((f) => f.id), [fire.id]);
    assert.deepEqual(lastJson((await home.run('scheduler', ['delete', row.id])).stdout), { id: row.id, deleted: true });
  });

  test('directives received answers the snapshot, or 67', async () => {
    const snap = lastJson((await home.run('directives', ['received', WORLD.jobs.running])).stdout);
    assert.equal(snap.version, 1);
    assert.equal(snap.layers[0].layer, 'global');
    assert.equal((await home.run('directives', ['received', WORLD.jobs.queued])).code, 67);
  });

  test('seeded jobs with worker events name their event logs, which exist', () => {
    const job = home.readState().dispatch.jobs.find((j) => j.id === WORLD.jobs.running);
    assert.match(job.eventLogPath, /\.ndjson$/);
    assert.ok(fs.existsSync(job.eventLogPath));
    assert.ok(fs.existsSync(job.eventLogPath.replace(/\.ndjson$/, '.stderr.log')));
  });
});

test('seedManyJobs adds varied jobs with unique ids', () => {
  const state = seedManyJobs(emptyState(), 5000);
  const jobs = state.dispatch.jobs;
  assert.equal(new Set(jobs.map((j) => j.id)).size, 5000);
  assert.equal(new Set(jobs.map((j) => j.status)).size, 7);
  assert.ok(jobs.some((j) => j.durationMs === null) && jobs.some((j) => j.durationMs > 0));
});
