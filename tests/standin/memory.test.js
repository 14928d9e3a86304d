import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { WORLD, createHome } from './harness.js';
import { MEMORY } from './lib/world/memory.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const { personal, team } = WORLD.contexts;
const seededPending = 'e1000000-0000-4000-8000-000000000003';

let home;
before(async () => { home = await createHome({ seed: true }); });
after(() => home.cleanup());

const json = async (args, opts) => {
  const r = await home.run('memory', args, opts);
  assert.equal(r.code, 0, r.stderr);
  return lastJson(r.stdout);
};
const memoryOf = (id) => home.readState().memories.find((m) => m.id === id);

test('the queue holds the pending memories as full records, per context', async () => {
  const queue = await json(['queue']);
  assert.deepEqual(queue.map((m) => m.id).sort(), [MEMORY.queued, seededPending].sort());
  assert.ok(queue.every(S.isMemoryRecord) && queue.every((m) => typeof m.outcomeCount === 'number'));
  assert.deepEqual(await json(['queue'], { context: team }), []);
  assert.deepEqual(await json(['queue', '--context', team], { context: personal }), []);
});

test('approve, pin, rate and forget change the record; a second approve is refused', async () => {
  assert.equal((await json(['approve', MEMORY.queued])).status, 'approved');
  const again = await home.run('memory', ['approve', MEMORY.queued]);
  assert.equal(again.code, 2);
  assert.match(again.stderr, /is not pending/);
  assert.equal((await json(['pin', MEMORY.queued])).decayExempt, true);
  assert.equal((await json(['rate', MEMORY.queued, '--signal', '0.5'])).outcomeCount, 1);
  assert.equal((await home.run('memory', ['rate', MEMORY.queued, '--signal', '0.7'])).code, 64);
  await json(['forget', MEMORY.queued]);
  assert.ok(memoryOf(MEMORY.queued).deletedAt);
  assert.equal((await home.run('memory', ['approve', MEMORY.queued])).code, 67);
});

test('rejecting a memory routed from another context deletes it', async () => {
  await json(['reject', seededPending]);
  assert.equal(memoryOf(seededPending).status, 'rejected');
  assert.ok(memoryOf(seededPending).deletedAt);
});

test('a global memory from a shared context waits in the personal queue with its origin', async () => {
  const saved = await json(['remember', '--content', 'Team note', '--source-type', 'note', '--scope', 'global', '--tags', 'a, b'], { context: team });
  assert.equal(saved.stored, true);
  assert.deepEqual(saved.memory.origin, { contextId: team, name: 'Atlas team' });
  assert.deepEqual(saved.memory.tags, ['a', 'b']);
  assert.ok((await json(['queue'])).some((m) => m.id === saved.memory.id));
  assert.deepEqual(await json(['remember', '--content', 'Team note', '--source-type', 'note'], { context: personal }), { stored: false, reason: 'a memory with this content exists' });
  const project = await json(['remember', '--content', 'P', '--source-type', 'note', '--scope', 'project', '--project', WORLD.projects.board, '--decay-exempt']);
  assert.equal(project.memory.status, 'approved');
  assert.equal(project.memory.decayExempt, true);
  assert.equal((await home.run('memory', ['remember', '--content', 'x', '--scope', 'project'])).code, 64);
});

test('recall ranks by the words matched; rejudge previews without writing', async () => {
  const hits = await json(['recall', '--query', 'pull request', '--scope', 'global']);
  assert.ok(hits.length > 0 && hits.every((h) => typeof h.score === 'number'));
  const before = home.readState().memories;
  const preview = await json(['rejudge', '--dry-run']);
  assert.equal(preview.dryRun, true);
  assert.deepEqual(home.readState().memories, before);
  assert.equal(typeof (await json(['rejudge'])).conflicts.scanned, 'number');
});

test('an open conflict is listed with both contents and resolved once', async () => {
  const [conflict] = await json(['conflicts', '--open']);
  assert.equal(conflict.id, MEMORY.conflict);
  assert.equal(typeof conflict.memory.content, 'string');
  assert.equal(typeof conflict.prior.content, 'string');
  const resolved = await json(['resolve-conflict', MEMORY.conflict, '--keep', 'new']);
  assert.equal(resolved.resolution, 'new');
  assert.equal(resolved.messaging, 'none');
  assert.ok(memoryOf(conflict.prior.id).deletedAt);
  assert.deepEqual(await json(['conflicts', '--open']), []);
  assert.equal((await home.run('memory', ['resolve-conflict', MEMORY.conflict, '--keep', 'old'])).code, 2);
});
