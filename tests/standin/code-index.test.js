import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { WORLD, createHome } from './harness.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const P = WORLD.projects;

let home;
before(async () => { home = await createHome({ seed: true }); });
after(() => home.cleanup());

test('status lists the indexed project; reindex indexes a new one and forget drops it', async () => {
  const status = async () => lastJson((await home.run('code-index', ['status'])).stdout);
  assert.deepEqual((await status()).map((s) => s.projectId), [P.board]);

  const first = await home.run('code-index', ['reindex', '--project', P.atlas, '--root', '/home/op/src/atlas'], { context: WORLD.contexts.team });
  assert.equal(first.code, 0, first.stderr);
  assert.deepEqual(Object.keys(lastJson(first.stdout)).sort(), ['durationMs', 'indexed', 'removed', 'skipped']);
  const again = lastJson((await home.run('code-index', ['reindex', '--project', P.atlas, '--root', '/x'], { context: WORLD.contexts.team })).stdout);
  const full = lastJson((await home.run('code-index', ['reindex', '--project', P.atlas, '--root', '/x', '--full'], { context: WORLD.contexts.team })).stdout);
  assert.ok(full.indexed > again.indexed, 'a full reindex re-resolves every file');

  const forget = await home.run('code-index', ['forget', '--project', P.atlas], { context: WORLD.contexts.team });
  assert.equal(forget.code, 0, forget.stderr);
  assert.equal(typeof lastJson(forget.stdout).filesRemoved, 'number');
  assert.deepEqual((await status()).map((s) => s.projectId), [P.board]);
});

test('forget of a project without an index and reindex without its flags are refused', async () => {
  assert.equal((await home.run('code-index', ['forget', '--project', P.orchard])).code, 67);
  assert.equal((await home.run('code-index', ['reindex', '--project', P.board])).code, 64);
});
