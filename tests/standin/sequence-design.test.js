import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createHome, startDaemons, WORLD } from './harness.js';
import { SEQUENCE_DESIGN_WORLD as D } from './lib/world/sequence-design.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));

describe('the designer side of the sequence program', () => {
  let home;
  let file;
  before(async () => {
    home = await createHome({ seed: true });
    file = path.join(home.orlimHome, 'tmp', 'orlim-sequence-0a1b.txt');
  });
  after(() => home.cleanup());
  const stage = (text) => fs.writeFileSync(file, text);

  test('list narrows project sequences to the named context in both forms', async () => {
    const names = async (args, opts) => lastJson((await home.run('sequence', ['list', '--all-projects', ...args], opts)).stdout);
    const all = await names([]);
    assert.ok(all.every(S.isSequenceDefinition));
    assert.ok(all.some((d) => d.name === 'release-notes'));
    for (const listed of [await names(['--context', WORLD.contexts.team]), await names([], { context: WORLD.contexts.team })]) {
      assert.ok(!listed.some((d) => d.name === 'release-notes'), 'a project of the other context');
      assert.ok(listed.some((d) => d.name === D.user), 'a global sequence');
    }
  });

  test('validate refuses unparsable YAML and a missing name, naming the staged file', async () => {
    for (const text of ['name: x\nsteps: [\n', 'version: 1\n']) {
      stage(text);
      const r = await home.run('sequence', ['validate', file, '--base-dir', home.orlimHome]);
      assert.equal(r.code, 2);
      assert.match(r.stderr, /orlim-sequence-0a1b\.txt: /);
    }
    stage('name: x\n');
    assert.equal((await home.run('sequence', ['validate', file])).code, 0);
  });

  test('create, edit, clone and delete a sequence; a name mismatch is refused', async () => {
    stage('name: other\n');
    assert.equal((await home.run('sequence', ['create', 'fresh', '--file', file])).code, 68);
    stage('name: fresh\ndescription: "First"\nentry: a\nsteps:\n  a:\n    kind: worker\n    on: {success: null}\n');
    assert.equal((await home.run('sequence', ['create', 'fresh', '--file', file])).code, 0);
    const created = lastJson((await home.run('sequence', ['describe', 'fresh'])).stdout);
    assert.deepEqual(created.steps, [{ name: 'a', kind: 'worker', description: null, routes: [{ label: 'success', to: null }] }]);
    stage('name: fresh\ndescription: "Second"\n');
    assert.equal((await home.run('sequence', ['edit', 'fresh', '--file', file])).code, 0);
    const clone = await home.run('sequence', ['clone', 'fresh', 'fresh-copy', '--description', 'A copy']);
    assert.equal(clone.code, 0, clone.stderr);
    const out = path.join(home.orlimHome, 'tmp', 'src.txt');
    await home.run('sequence', ['source', 'fresh-copy', '--out', out]);
    assert.equal(fs.readFileSync(out, 'utf8'), 'name: fresh-copy\ndescription: "A copy"\n');
    assert.equal((await home.run('sequence', ['delete', 'fresh-copy'])).code, 0);
    assert.equal((await home.run('sequence', ['describe', 'fresh-copy'])).code, 67);
  });

  test('built-in and system sequences are refused with 68, and a system one clones', async () => {
    stage(`name: ${D.system}\n`);
    for (const args of [['edit', D.system, '--file', file], ['delete', D.system], ['delete', 'nightly-janitor'], ['clone', 'code-task', 'ct', '--description', 'x']]) {
      assert.equal((await home.run('sequence', args)).code, 68, args.join(' '));
    }
    assert.equal((await home.run('sequence', ['clone', D.system, 'my-janitor', '--description', 'Mine'])).code, 0);
  });
});

describe('the authoring agent job', () => {
  let home;
  let daemons;
  before(async () => {
    home = await createHome({ seed: true });
    daemons = await startDaemons(home);
  });
  after(async () => {
    await daemons.stop();
    await home.cleanup();
  });

  const post = (route, body) =>
    fetch(`${daemons.dispatch.url}${route}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-orlim-daemon-token': home.token },
      body: JSON.stringify(body),
    });

  test('writes the draft in its working folder and reports message, tools and result', async () => {
    const dir = path.join(home.orlimHome, 'sequence-drafts', '0a000000-0000-4000-8000-00000000000a');
    fs.mkdirSync(dir, { recursive: true });
    const { jobId } = await (await post('/jobs', { caller: 'board', priority: 1, force: true, payload: { project: { name: 'sequence-authoring', workingDir: dir } } })).json();
    const played = await post(`/__test/jobs/${jobId}/author`, { yaml: 'name: drafted\n', summary: 'Wrote it.' });
    assert.equal(played.status, 200);
    assert.equal(fs.readFileSync(path.join(dir, 'draft.yaml'), 'utf8'), 'name: drafted\n');
    const job = daemons.dispatch.store.read().dispatch.jobs.find((j) => j.id === jobId);
    assert.equal(job.status, 'success');
    const events = daemons.dispatch.store.read().dispatch.workerEvents[jobId].map((e) => `${e.type}${e.phase ? `:${e.phase}` : ''}`);
    assert.deepEqual(events, ['started', 'tool:start', 'tool:end', 'tool:start', 'tool:end', 'message', 'result']);
  });

  test('refuses a job that does not work in a draft folder', async () => {
    const { jobId } = await (await post('/jobs', { payload: { project: { workingDir: home.dir } } })).json();
    assert.equal((await post(`/__test/jobs/${jobId}/author`, { yaml: 'x' })).status, 409);
  });
});
