import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { WORLD, createHome } from './harness.js';
import { LIBRARY } from './lib/world/library.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const C = WORLD.contexts;

let home;
before(async () => { home = await createHome({ seed: true }); });
after(() => home.cleanup());

test('search answers scored hits whose rank and distance follow the mode', async () => {
  for (const [mode, rank, distance] of [['fts', 'number', 'object'], ['semantic', 'object', 'number'], ['hybrid', 'number', 'number']]) {
    const r = await home.run('library', ['search', '--query', 'release', '--mode', mode]);
    assert.equal(r.code, 0, r.stderr);
    const hits = lastJson(r.stdout);
    assert.ok(hits.length > 0 && hits.every((h) => typeof h.score === 'number' && !('body' in h)));
    assert.deepEqual([typeof hits[0].rank, typeof hits[0].distance], [rank, distance], mode);
    assert.match(hits[0].snippet, /<<release>>/i);
  }
  assert.equal((await home.run('library', ['search', '--query', 'x', '--mode', 'fuzzy'])).code, 64);
});

test('reads follow the context given by ORLIM_CONTEXT or --context', async () => {
  const ids = async (opts, extra = []) => lastJson((await home.run('library', ['list', '--brief', ...extra], opts)).stdout).map((d) => d.id);
  assert.ok((await ids({ context: C.team })).includes(LIBRARY.teamRule));
  assert.ok((await ids({}, ['--context', C.team])).includes(LIBRARY.teamRule));
  assert.ok(!(await ids({ context: C.personal })).includes(LIBRARY.teamRule));
  assert.equal((await home.run('library', ['get', LIBRARY.teamRule], { context: C.personal })).code, 67);
});

test('export --out writes the Markdown into a folder it makes', async () => {
  const out = path.join(home.orlimHome, 'exports', 'library', 'relay-incident-f1000000.md');
  const r = await home.run('library', ['export', LIBRARY.hostile, '--out', out]);
  assert.equal(r.code, 0, r.stderr);
  assert.match(fs.readFileSync(out, 'utf8'), /^# Relay incident\n/);
});

test('import reads the glob under the root: new files imported, changed ones updated, the rest skipped', async () => {
  const root = path.join(home.dir, 'checkout');
  fs.mkdirSync(path.join(root, 'docs', 'deep'), { recursive: true });
  fs.writeFileSync(path.join(root, 'docs', 'a.md'), '# Alpha\n');
  fs.writeFileSync(path.join(root, 'docs', 'deep', 'b.md'), 'plain\n');
  fs.writeFileSync(path.join(root, 'README.md'), '# not in docs\n');
  const run = () => home.run('library', ['import', '--scope', 'project', '--project', WORLD.projects.board, '--root', root, '--glob', 'docs/**/*.md']);
  assert.deepEqual(lastJson((await run()).stdout), { imported: 2, updated: 0, skipped: 0, failed: 0 });
  fs.writeFileSync(path.join(root, 'docs', 'a.md'), '# Alpha\n\nmore\n');
  assert.deepEqual(lastJson((await run()).stdout), { imported: 0, updated: 1, skipped: 1, failed: 0 });
  const docs = home.readState().library.filter((d) => ['docs/a.md', 'docs/deep/b.md', 'README.md'].includes(d.sourcePath));
  assert.deepEqual(docs.map((d) => [d.title, d.sourcePath, d.projectId]).sort(), [['Alpha', 'docs/a.md', WORLD.projects.board], ['b', 'docs/deep/b.md', WORLD.projects.board]]);
  assert.equal((await home.run('library', ['import', '--scope', 'global', '--root', root])).code, 64);
});

test('update changes the named members and remove drops the document', async () => {
  const r = await home.run('library', ['update', LIBRARY.runbook, '--title', 'Runbook', '--tags', ''], { context: C.personal });
  assert.equal(r.code, 0, r.stderr);
  assert.ok(S.isLibraryStoreReceipt(lastJson(r.stdout)));
  const doc = lastJson((await home.run('library', ['get', LIBRARY.runbook])).stdout);
  assert.deepEqual([doc.title, doc.tags], ['Runbook', []]);
  assert.equal((await home.run('library', ['remove', LIBRARY.runbook])).code, 0);
  assert.equal((await home.run('library', ['remove', LIBRARY.runbook])).code, 67);
});
