import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { WORLD, createHome } from './harness.js';
import { FORMS_WORLD as F } from './lib/world/forms.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const isRelayQuestion = (q) => ['id', 'jobId', 'status', 'expiresAt', 'askedAt'].every((k) => typeof q?.[k] === 'string') && Array.isArray(q.questions);
const isRelayMessage = (m) => ['id', 'jobId', 'kind', 'body', 'status', 'createdAt'].every((k) => typeof m?.[k] === 'string')
  && (m.deliveredAt === null || typeof m.deliveredAt === 'string') && (m.forwardedToJobId === null || typeof m.forwardedToJobId === 'string');

describe('decision panels in the sample world', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('the merge gate: form with a first preview, brief, message with artefacts, and a readable plan file', async () => {
    const form = lastJson((await home.run('sequence', ['gate-form', F.runs.mergeGate])).stdout);
    assert.ok(S.isGateFormReport(form));
    assert.equal(form.stepRunId, F.stepRuns.mergeGate);
    assert.deepEqual(form.preview.fields.map((f) => [f.field, f.value]), [['strategy', 'squash'], ['cleanup', 'delete'], ['followUp', null]]);
    const brief = lastJson((await home.run('sequence', ['gate-brief', F.runs.mergeGate])).stdout);
    assert.ok(S.isGateBrief(brief) && brief.brief.headline.startsWith('Merge'));
    const found = await home.run('messaging', ['find-by-source-ref', '--source-app', 'sequence', '--source-ref', JSON.stringify({ runId: F.runs.mergeGate })]);
    const [message] = lastJson(found.stdout);
    assert.deepEqual(message.payload.artifacts.map((a) => a.kind), ['file', 'link', 'questions', 'note']);
    assert.match(fs.readFileSync(message.payload.artifacts[0].path, 'utf8'), /^# Plan/);
    assert.ok(message.payload.artifacts[0].path.startsWith(home.orlimHome));
  });

  test('the parked worker step is released by one ack naming its step run', async () => {
    const r = await home.run('sequence', ['ack', F.runs.parkedWorker, '--data', '{"picks":[[1],[0]]}', '--step-run', F.stepRuns.parkedWorker]);
    assert.equal(r.code, 0, r.stderr);
    const again = await home.run('sequence', ['ack', F.runs.parkedWorker, '--data', '{"picks":[[1],[0]]}', '--step-run', F.stepRuns.parkedWorker]);
    assert.equal(again.code, 68);
  });
});

describe('relay', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());
  const relay = (args) => home.run('relay', args);

  test('open questions, an answer, and the answered set is no longer open (67 on a second answer)', async () => {
    const open = lastJson((await relay(['questions', WORLD.jobs.running, '--open'])).stdout);
    assert.ok(open.length === 1 && open.every(isRelayQuestion));
    assert.equal(open[0].contract, 'sequence');
    assert.equal((await relay(['answer', '--id', F.relayQuestion, '--picks', '[[0],[1]]'])).code, 0);
    assert.deepEqual(lastJson((await relay(['questions', WORLD.jobs.running, '--open'])).stdout), []);
    assert.equal((await relay(['answer', '--id', F.relayQuestion, '--picks', '[[0],[1]]'])).code, 67);
  });

  for (const [name, args, code] of [
    ['picks that are not JSON', ['answer', '--id', F.relayQuestion, '--picks', 'nope'], 64],
    ['an unknown job', ['send-message', '--job-id', 'nope', '--kind', 'instruction', '--body', 'x'], 67],
    ['a finished job', ['send-message', '--job-id', WORLD.jobs.success, '--kind', 'instruction', '--body', 'x'], 68],
  ]) {
    test(`refused: ${name}`, async () => assert.equal((await relay(args)).code, code));
  }

  test('a message body that begins with a dash arrives whole through --body=', async () => {
    const sent = await relay(['send-message', '--job-id', WORLD.jobs.running, '--kind', 'instruction', '--body=-n keep going']);
    assert.equal(sent.code, 0, sent.stderr);
    assert.ok(isRelayMessage(lastJson(sent.stdout)));
    const inbox = lastJson((await relay(['inbox', WORLD.jobs.running])).stdout);
    assert.deepEqual(inbox.map((m) => [m.body, m.status]), [['-n keep going', 'pending']]);
  });
});

describe('gh and git on the test PATH', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());
  const run = async (program, args) => {
    try {
      const { stdout } = await promisify(execFile)(path.join(home.pathDir, program), args, { env: home.env });
      return { code: 0, stdout };
    } catch (e) {
      return { code: e.code, stdout: e.stdout, stderr: e.stderr };
    }
  };

  test('gh answers the pull request of the world with the fields asked for, and no other', async () => {
    const pr = await run('gh', ['pr', 'view', F.pullRequest, '--json', 'state,mergedAt,mergeable']);
    assert.deepEqual(JSON.parse(pr.stdout), { state: 'MERGED', mergedAt: '2026-12-15T10:00:00Z', mergeable: 'UNKNOWN' });
    assert.equal((await run('gh', ['pr', 'view', 'https://github.com/op/board/pull/999', '--json', 'state'])).code, 1);
    assert.equal((await run('gh', ['pr', 'merge', F.pullRequest])).code, 2);
  });

  test('git answers the default-branch queries of the world checkout', async () => {
    assert.equal((await run('git', ['-C', F.repo, 'symbolic-ref', '--short', 'refs/remotes/origin/HEAD'])).stdout, 'origin/main\n');
    assert.equal((await run('git', ['-C', F.repo, 'rev-parse', '--abbrev-ref', 'HEAD'])).stdout, 'settings-split\n');
    assert.equal((await run('git', ['-C', '/nowhere', 'rev-parse', '--abbrev-ref', 'HEAD'])).code, 128);
    assert.ok(home.calls().some((c) => c.app === 'gh'));
  });
});
