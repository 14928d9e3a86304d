import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { WORLD, createHome } from './harness.js';
import { isBrainSearchResult } from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const search = async (args, opts) => {
  const run = await home.run('brain', ['search', ...args], opts);
  assert.equal(run.code, 0, run.stderr);
  const report = lastJson(run.stdout);
  assert.ok(isBrainSearchResult(report), JSON.stringify(report));
  return report;
};

let home;
before(async () => { home = await createHome({ seed: true }); });
after(() => home.cleanup());

test('without a project only global records rank, and the global directives apply', async () => {
  const report = await search(['--query', 'board']);
  assert.ok(report.ranked.length > 0);
  assert.ok(report.ranked.every((h) => h.scope === 'global'));
  assert.deepEqual(report.directives.layers.map((l) => l.layer), ['global']);
  assert.deepEqual(report.ranked.map((h) => h.score), [...report.ranked.map((h) => h.score)].sort((a, b) => b - a));
});

test('a project search adds its records, its code files and its directive layer', async () => {
  const report = await search(['--query', 'board tests', '--project', WORLD.projects.board, '--root', '/home/op/src/board']);
  assert.ok(report.ranked.some((h) => h.source === 'memory' && h.scope === 'project'));
  assert.ok(report.ranked.some((h) => h.source === 'library' && h.similarity === null));
  assert.deepEqual(report.code.map((f) => f.filePath).sort(), ['apps/board/src/services/runner.ts', 'apps/board/src/views/registry.ts']);
  assert.deepEqual(report.directives.layers.map((l) => l.layer), ['global', 'project']);
});

test('the search is scoped to its context in both forms', async () => {
  const byFlag = await search(['--query', 'rate limits', '--project', WORLD.projects.atlas, '--context', WORLD.contexts.team]);
  const byEnv = await search(['--query', 'rate limits', '--project', WORLD.projects.atlas], { context: WORLD.contexts.team });
  assert.deepEqual(byFlag.ranked.map((h) => h.id), ['e1000000-0000-4000-8000-000000000004']);
  assert.deepEqual(byEnv, byFlag);
  assert.deepEqual((await search(['--query', 'rate limits', '--project', WORLD.projects.atlas])).ranked, []);
});

test('skipped sources make the answer partial; --sources and --k narrow it', async () => {
  home.mutateState((s) => { s.brain.unavailable = [{ source: 'library', message: 'index offline' }]; });
  const partial = await search(['--query', 'board']);
  assert.equal(partial.partial, true);
  assert.ok(partial.ranked.every((h) => h.source !== 'library'));
  home.mutateState((s) => { s.brain.unavailable = []; });
  const narrow = await search(['--query', 'board', '--sources', 'library', '--k', '1']);
  assert.equal(narrow.ranked.length, 1);
  assert.equal(narrow.directives, null);
  assert.deepEqual(narrow.code, []);
});

test('a search without a query or with an unknown source is a usage error', async () => {
  assert.equal((await home.run('brain', ['search'])).code, 64);
  assert.equal((await home.run('brain', ['search', '--query', 'x', '--sources', 'web'])).code, 64);
});
