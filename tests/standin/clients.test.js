import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { WORLD, createHome } from './harness.js';
import * as S from './shapes.js';

const lastJson = (text) => JSON.parse(text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1));
const B = WORLD.projects.board;

describe('the deputy', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());
  const run = async (args, code = 0) => {
    const r = await home.run('deputy', args);
    assert.equal(r.code, code, r.stderr);
    return r;
  };

  test('the seeded deputy has ended, but its ledger and decision remain', async () => {
    await run(['status'], 67);
    const ledger = lastJson((await run(['ledger', 'd-1', '--limit', '200'])).stdout);
    assert.ok(S.isDeputyLedger(ledger));
    assert.deepEqual(ledger.entries.map((e) => e.kind).sort(), ['control', 'decision', 'escalation']);
    assert.ok(S.isDeputyDecision(lastJson((await run(['decision', 'dec-1'])).stdout)));
    await run(['decision', 'nope'], 67);
  });

  test('start, edit and control a deputy through its lifecycle', async () => {
    const started = lastJson((await run(['start', '--project', 'board', '--goal', 'ship', '--preset', 'check-with-me', '--merges', 'merge', '--spend-ceiling-usd', '25', '--decision-llm', 'codex:default'])).stdout);
    assert.ok(S.isDeputyInstance(started));
    assert.equal(started.charter.merges, 'merge');
    assert.equal(started.charter.budget.spendCeilingUsd, 25);
    assert.deepEqual(started.charter.decisionLlm, { provider: 'codex', model: 'default' });
    assert.ok(S.isDeputyStatus(lastJson((await run(['status'])).stdout)));
    await run(['start', '--project', 'board', '--goal', 'again'], 2);

    const edited = lastJson((await run(['edit', started.id, '--goal', 'ship it', '--max-open-runs', 'none'])).stdout);
    assert.equal(edited.goal, 'ship it');
    assert.equal(edited.charter.budget.maxOpenRuns, null);
    await run(['edit', started.id, '--plans', 'sometimes'], 64);

    assert.equal(lastJson((await run(['pause', started.id, '--reason', 'lunch'])).stdout).state, 'paused');
    await run(['resume', started.id, '--reason', 'back'], 64);
    assert.equal(lastJson((await run(['resume', started.id])).stdout).state, 'active');
    const ended = lastJson((await run(['end', started.id])).stdout);
    assert.equal(ended.state, 'ended');
    assert.ok(S.isDate(ended.endedAt));
    await run(['pause', started.id], 68);
    const kinds = lastJson((await run(['ledger', started.id])).stdout).entries.map((e) => e.controlKind);
    assert.deepEqual(kinds.sort(), ['edit', 'end', 'pause', 'resume', 'start']);
  });

  test('a chat gets a private credential that chat-close revokes', async () => {
    await run(['start', '--project', 'orchard', '--goal', 'docs']);
    const chat = lastJson((await run(['chat-context'])).stdout);
    assert.ok(S.isChatContext(chat));
    assert.equal(fs.statSync(chat.tokenFile).mode & 0o777, 0o600);
    const said = lastJson((await run(['chat-say', chat.chatSessionId, '--text', 'hello'])).stdout);
    assert.ok(S.isDate(said.createdAt) && typeof said.messageId === 'string');
    assert.deepEqual(lastJson((await run(['chat-close', chat.chatSessionId])).stdout), { chatSessionId: chat.chatSessionId, revoked: true });
    assert.equal(fs.existsSync(chat.tokenFile), false);
    await run(['chat-say', chat.chatSessionId, '--text', 'late'], 67);
  });
});

describe('projects', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());
  const run = async (args, code = 0) => {
    const r = await home.run('project', args);
    assert.equal(r.code, code, r.stderr);
    return r;
  };
  const board = () => home.readState().projects.find((p) => p.id === B);

  test('binding reports each context, with exit 1 and guidance when one is refused', async () => {
    const again = await run(['bind', '--auto', '--project', B, '--root', '/home/op/src/board', '--context', WORLD.contexts.personal]);
    assert.deepEqual(lastJson(again.stdout).results.map((r) => r.outcome), ['already-bound']);
    const taken = await run(['bind', '--auto', '--project', B, '--root', '/home/op/src/orchard'], 1);
    const report = lastJson(taken.stdout);
    assert.ok(S.isBindResult(report));
    assert.ok(report.results.some((r) => r.outcome === 'root-taken'));
    assert.match(taken.stderr, /root-taken/);
  });

  test('add, update and remove a project', async () => {
    const added = lastJson((await run(['add', '--name', 'New Thing', '--root', '/src/new', '--no-index'])).stdout);
    assert.ok(S.isProject(added));
    assert.equal(added.slug, 'new-thing');
    assert.equal(added.codeIndexable, false);
    assert.equal(lastJson((await run(['update', added.id, '--slug', 'newer', '--docs-glob', ''])).stdout).slug, 'newer');
    await run(['update', added.id, '--slug', 'board'], 2);
    assert.ok(S.isRemovePreview(lastJson((await run(['remove', added.id, '--dry-run'])).stdout)));
    await run(['remove', added.id], 64);
    assert.ok(S.isRemoveResult(lastJson((await run(['remove', added.id, '--yes'])).stdout)));
    await run(['update', added.id, '--name', 'x'], 67);
  });

  test('verification, install command and sensitive paths take their flags and the words after --', async () => {
    await run(['verification', B, '--full-suite', 'ci', '--no-full-suite-check', '--default-timeout', '--', 'npm', '--silent', 'test']);
    assert.deepEqual([board().fullSuite, board().fullSuiteCheck, board().testTimeoutMs, board().testCommand], ['ci', null, null, ['npm', '--silent', 'test']]);
    await run(['verification', B, '--timeout-ms', '5000', '--detect']);
    assert.deepEqual([board().testTimeoutMs, board().testCommand], [5000, null]);
    await run(['verification', B, '--full-suite', 'always'], 64);
    await run(['install-command', B, '--none']);
    assert.deepEqual(board().installCommand, []);
    await run(['sensitive-paths', B, '--', 'secrets/**', '.env']);
    assert.deepEqual(board().sensitivePaths, ['secrets/**', '.env']);
    await run(['sensitive-paths', B, '--']);
    assert.deepEqual(board().sensitivePaths, []);
  });

  test('sharing with a team moves the project unless it is a dry run', async () => {
    const dry = lastJson((await run(['share', B, '--to', WORLD.contexts.team, '--dry-run'])).stdout);
    assert.ok(S.isShareResult(dry));
    assert.equal(dry.definition.action, 'create');
    assert.equal(board().contextId, WORLD.contexts.personal);
    const done = lastJson((await run(['share', B, '--to', WORLD.contexts.team])).stdout);
    assert.equal(done.retired, true);
    assert.equal(board().contextId, WORLD.contexts.team);
    await run(['share', B, '--to', WORLD.contexts.personal], 67);
  });
});
