import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createHome, WORLD } from './harness.js';
import { IDEAS_WORLD } from './lib/world/ideas.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const T = WORLD.contexts.team;
const P = WORLD.contexts.personal;

describe('the ideas program', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  const list = async (args = [], opts = {}) => {
    const r = await home.run('ideas', ['list', ...args], opts);
    assert.equal(r.code, 0, r.stderr);
    return lastJson(r.stdout);
  };

  test('the list keeps to its context, named by flag or by ORLIM_CONTEXT', async () => {
    const personal = await list();
    assert.ok(personal.every(S.isIdea));
    assert.ok(personal.every((i) => i.contextId === P));
    for (const team of [await list(['--context', T]), await list([], { context: T })]) {
      assert.ok(team.some((i) => i.id === IDEAS_WORLD.ideas.team));
      assert.ok(team.every((i) => i.contextId === T));
    }
  });

  test('list filters: status, kind, pinned, files and origin', async () => {
    const cases = [
      [['--status', 'merged'], [IDEAS_WORLD.ideas.merged]],
      [['--pinned'], ['1d000000-0000-4000-8000-000000000001']],
      [['--origin', WORLD.runs.succeeded], [IDEAS_WORLD.ideas.flaky]],
      [['--kind', 'process', '--status', 'open', '--no-files'], ['1d000000-0000-4000-8000-000000000002', IDEAS_WORLD.ideas.vague]],
    ];
    for (const [args, ids] of cases) assert.deepEqual((await list(args)).map((i) => i.id).sort(), [...ids].sort(), args.join(' '));
  });

  test('an idea added in the team context is listed there only, and scores and prompt can be changed', async () => {
    const add = await home.run('ideas', ['add', '--prompt', 'Team idea', '--kind', 'feature', '--scope', 'project', '--project', WORLD.projects.atlas, '--files', 'a.ts,b.ts', '--impact', '0.4'], { context: T });
    assert.equal(add.code, 0, add.stderr);
    const { id } = lastJson(add.stdout);
    assert.ok((await list(['--context', T])).some((i) => i.id === id));
    assert.ok(!(await list()).some((i) => i.id === id));
    const update = await home.run('ideas', ['update', id, '--prompt', 'Renamed', '--clear-impact', '--effort', '0.5', '--context', T]);
    assert.equal(update.code, 0, update.stderr);
    const row = (await list(['--context', T])).find((i) => i.id === id);
    assert.deepEqual([row.prompt, row.impact, row.effort, row.effortSource, row.files], ['Renamed', null, 0.5, 'operator', ['a.ts', 'b.ts']]);
  });

  test('the one-idea commands answer 67 for an idea that is gone or in another context', async () => {
    for (const cmd of ['dismiss', 'pin', 'unpin', 'promote', 'update']) {
      const gone = await home.run('ideas', [cmd, '1d000000-0000-4000-8000-0000000fffff']);
      assert.equal(gone.code, 67, cmd);
      assert.match(gone.stderr, /idea not found/);
    }
    assert.equal((await home.run('ideas', ['dismiss', IDEAS_WORLD.ideas.team])).code, 67);
  });

  test('pin, unpin and dismiss change the row', async () => {
    const id = IDEAS_WORLD.ideas.old;
    await home.run('ideas', ['pin', id]);
    assert.equal((await list(['--pinned'])).some((i) => i.id === id), true);
    await home.run('ideas', ['unpin', id]);
    assert.equal((await list(['--pinned'])).some((i) => i.id === id), false);
    assert.equal((await home.run('ideas', ['dismiss', id])).code, 0);
    assert.equal((await list(['--status', 'dismissed'])).some((i) => i.id === id), true);
  });

  test('triage and the sweep print their reports; a sweep starts one verification run per scope', async () => {
    const triage = lastJson((await home.run('ideas', ['triage', '--dry-run'])).stdout);
    assert.equal(triage.dryRun, true);
    assert.equal(typeof triage.merges.proposed, 'number');
    const ids = [IDEAS_WORLD.ideas.cache, IDEAS_WORLD.ideas.done, IDEAS_WORLD.ideas.merged, '1d000000-0000-4000-8000-000000000002'];
    const sweep = lastJson((await home.run('ideas', ['verify-sweep', '--ids', ids.join(','), '--max-ideas', '25'])).stdout);
    assert.equal(sweep.started.length, 2);
    assert.deepEqual(sweep.dropped, [{ ideaId: IDEAS_WORLD.ideas.merged, reason: 'not open' }]);
    const runs = lastJson((await home.run('sequence', ['runs', '--sequence', 'ideas-verify', '--status', 'running'])).stdout);
    assert.ok(runs.every(S.isSequenceRun));
    assert.deepEqual(runs.map((r) => r.input.ideaIds.length).sort(), [1, 2]);
  });

  test('the grouping reports count open ideas by owner and by kind', async () => {
    const subsystems = lastJson((await home.run('ideas', ['subsystems'])).stdout);
    assert.equal(subsystems.subsystems.reduce((n, s) => n + s.total, 0), subsystems.total);
    assert.ok(subsystems.ideas.every((i) => typeof i.owner === 'string' && typeof i.driftState === 'string'));
    const categories = lastJson((await home.run('ideas', ['categories', '--kind', 'process'])).stdout);
    assert.deepEqual(categories.categories.map((c) => c.slug), ['process']);
  });
});
