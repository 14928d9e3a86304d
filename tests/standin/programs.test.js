import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { WORLD, createHome, installPrograms, runInstalled } from './harness.js';
import { APPS } from './lib/cli.js';
import { SETTINGS_APPS } from './lib/settings.js';
import * as S from './shapes.js';
import { until } from './lib/until.js';

const lastLine = (text) => text.split('\n').map((l) => l.trim()).filter(Boolean).at(-1);
const lastJson = (text) => JSON.parse(lastLine(text));
const list = (guard) => (v) => Array.isArray(v) && v.length > 0 && v.every(guard);
const J = WORLD.jobs;
const R = WORLD.runs;
const since = new Date(Date.now() - 7 * 86_400_000).toISOString();

describe('reports', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  const rows = [
    ['orlim', ['version', '--json'], S.isVersionInfo],
    ['orlim', ['context', 'list', '--json'], (v) => list(S.isContextEntry)(v) && v.length === 2],
    ['orlim', ['update', '--quiescence', '--json'], S.isQuiescence],
    ['foreman', ['check'], S.isForemanReport],
    ['foreman', ['doctor', '--json'], S.isDoctorReport],
    ['foreman', ['models'], S.isModelCatalogue],
    ['usage', ['get'], list(S.isUsageSnapshot)],
    ['messaging', ['list', '--target-kind', 'user', '--limit', '100'], list(S.isMessage)],
    ['messaging', ['list'], list(S.isMessage)],
    ['project', ['list'], list(S.isProject)],
    ['project', ['bindings', '--context', WORLD.contexts.personal], list(S.isProjectBinding)],
    ['dispatch', ['list', '--summary'], S.isJobListSummary],
    ['dispatch', ['history', '--since', since], S.isDispatchHistory],
    ['dispatch', ['stats'], S.isDispatchStats],
    ['dispatch', ['terminal', J.running], S.isJobAttachReport],
    ['sequence', ['list'], list(S.isSequenceDefinition)],
    ['sequence', ['list', '--all-projects', '--include-system'], list(S.isSequenceDefinition)],
    ['sequence', ['describe', 'code-task'], S.isSequenceDefinition],
    ['sequence', ['describe', 'code-task', '--run', R.running], S.isSequenceDefinition],
    ['sequence', ['runs', '--limit', '100'], list(S.isSequenceRun)],
    ['sequence', ['runs', '--summary'], S.isRunListSummary],
    ['sequence', ['status', R.paused], S.isSequenceRun],
    ['sequence', ['history', '--since', since], S.isSequenceHistory],
    ['sequence', ['gate-form', R.paused], (v) => S.isGateFormReport(v) && v.form !== null && v.preview === null],
    ['sequence', ['gate-form', R.paused, '--values', '{"decision":"approve"}'], (v) => S.isGateFormReport(v) && v.preview.ok === true],
    ['sequence', ['gate-brief', R.paused], (v) => S.isGateBrief(v) && v.brief !== null && v.stepRunId === WORLD.gateStepRun],
    ['memory', ['list', '--brief', '--limit', '200'], list(S.isMemoryRecord)],
    ['memory', ['queue'], list(S.isMemoryRecord)],
    ['memory', ['stats'], S.isMemoryStats],
    ['library', ['list', '--brief', '--limit', '200'], list((d) => S.isObject(d) && typeof d.id === 'string' && !('body' in d))],
    ['ideas', ['list'], list(S.isIdea)],
    ...SETTINGS_APPS.map((app) => [app, ['settings', 'describe'], S.isSettingsSchema]),
    ...SETTINGS_APPS.map((app) => [app, ['settings', 'get'], S.isObject]),
  ];

  test('each read prints its report on the last stdout line', { concurrency: true }, async (t) => {
    await Promise.all(rows.map(([app, args, guard]) => t.test(`${app} ${args.join(' ')}`, async () => {
        const r = await home.run(app, args);
        assert.equal(r.code, 0, r.stderr);
        assert.ok(guard(lastJson(r.stdout)), `unexpected report: ${lastLine(r.stdout)?.slice(0, 300)}`);
      })));
  });

  test('with --out each read writes its report to the file and not to stdout', { concurrency: true }, async (t) => {
    await Promise.all(rows.map(([app, args, guard]) => t.test(`${app} ${args.join(' ')}`, async () => {
        const out = path.join(home.orlimHome, 'tmp', `orlim-${app}-${Math.random().toString(16).slice(2)}.json`);
        const r = await home.run(app, [...args, '--out', out]);
        const text = fs.readFileSync(out, 'utf8');
        assert.ok(guard(lastJson(text)), text.slice(0, 300));
        assert.ok(!r.stdout.split('\n').some((l) => /^[[{]/.test(l.trim())), `report leaked to stdout: ${r.stdout}`);
      })));
  });

  test('settings get holds a value for every described setting', async () => {
    for (const app of SETTINGS_APPS) {
      const schema = lastJson((await home.run(app, ['settings', 'describe'])).stdout);
      const values = lastJson((await home.run(app, ['settings', 'get'])).stdout);
      assert.deepEqual(Object.keys(values).sort(), schema.settings.map((d) => d.key).sort(), app);
    }
  });

  test('a red stack makes foreman check exit non-zero and still report', async () => {
    const h = await createHome({ seed: true });
    try {
      h.mutateState((s) => {
        s.foreman.report.services.dispatch.green = false;
        s.foreman.report.overall = 'red';
      });
      const r = await h.run('foreman', ['check']);
      assert.equal(r.code, 1);
      assert.equal(lastJson(r.stdout).overall, 'red');
    } finally {
      await h.cleanup();
    }
  });
});

describe('the run protocol', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('a text report lands in the --out file exactly as written', async () => {
    const out = path.join(home.orlimHome, 'tmp', 'export.txt');
    const r = await home.run('library', ['export', 'f1000000-0000-4000-8000-000000000001', '--out', out]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(fs.readFileSync(out, 'utf8'), '# How the board finds the orchestrator\n\n## Rule\n\nThe board looks in `$HOME/.orlim/bin`.');
  });

  test('a failing command writes no --out file', async () => {
    const out = path.join(home.orlimHome, 'tmp', 'missing.json');
    const r = await home.run('sequence', ['status', '00000000-0000-4000-8000-000000000000', '--out', out]);
    assert.equal(r.code, 67);
    assert.equal(fs.existsSync(out), false);
  });

  test('an --out file that cannot be written fails the run', async () => {
    const r = await home.run('usage', ['get', '--out', path.join(home.orlimHome, 'no-such-dir', 'x.json')]);
    assert.equal(r.code, 2);
    assert.match(r.stderr, /cannot write/);
  });

  test('the --out report reflects the change the command made', async () => {
    const out = path.join(home.orlimHome, 'tmp', 'ack.json');
    const r = await home.run('messaging', ['ack', WORLD.messages.jobFailed, '--response', '{"ok":true}', '--out', out]);
    assert.equal(r.code, 0, r.stderr);
    const [acked] = JSON.parse(fs.readFileSync(out, 'utf8'));
    assert.equal(acked.status, 'acknowledged');
    assert.deepEqual(acked.response, { ok: true });
    assert.equal(home.readState().messages.find((m) => m.id === WORLD.messages.jobFailed).status, 'acknowledged');
  });

  test('human lines may come before the report line', async () => {
    const r = await home.run('orlim', ['context', 'list', '--json']);
    const lines = r.stdout.split('\n').filter(Boolean);
    assert.ok(lines.length >= 2, 'expected a human line before the report');
    assert.throws(() => JSON.parse(lines[0]));
  });
});

describe('exit codes', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  const missing = '00000000-0000-4000-8000-000000000000';
  const rows = [
    ['foreman', ['frobnicate'], 64, /unknown command "frobnicate"[\s\S]*usage: orlim-foreman <command>/],
    ['foreman', [], 64, /missing command[\s\S]*usage: orlim-foreman/],
    ['directives', ['list'], 64, /usage: orlim-directives/],
    ['messaging', ['list', '--bogus'], 64, /unknown option --bogus/],
    ['messaging', ['list', '--limit'], 64, /--limit needs a value/],
    ['messaging', ['list', '--limit', 'ten'], 64, /whole number/],
    ['sequence', ['run', 'code-task', '--input', '{not json'], 64, /--input must be JSON/],
    ['sequence', ['status', missing], 67, new RegExp(`run not found: ${missing}`)],
    ['sequence', ['describe', 'nope'], 67, /sequence not found: nope/],
    ['sequence', ['cancel', R.succeeded], 67, /run not found or already terminal/],
    ['sequence', ['resume', R.running], 67, /run not found or not paused/],
    ['messaging', ['ack', missing], 67, /message not found/],
    ['foreman', ['restart', 'nosuch'], 67, /no service named nosuch/],
    ['deputy', ['status'], 67, /no deputy/],
    ['messaging', ['ack', WORLD.messages.acknowledged], 68, /already acknowledged/],
    ['sequence', ['ack', R.paused, '--data', '{}', '--step-run', missing], 68, /not waiting/],
    ['sequence', ['ack', R.running, '--data', '{}'], 68, /not waiting at a gate/],
    ['sequence', ['retry', R.running], 2, /only failed or cancelled/],
    ['dispatch', ['settings', 'set', '--max-slots', '0'], 2, /must be 1 or greater/],
    ['dispatch', ['settings', 'set', '--usage-gate-policy', 'free'], 2, /must be one of included, paid, disabled/],
    ['dispatch', ['settings', 'set', '--no-such-setting', '1'], 64, /unknown setting --no-such-setting/],
    ['dispatch', ['terminal', J.queued], 2, /only a running job/],
  ];

  for (const [app, args, code, stderr] of rows) {
    test(`${app} ${args.join(' ') || '(nothing)'} exits ${code}`, async () => {
      const r = await home.run(app, args);
      assert.equal(r.code, code, r.stderr);
      assert.match(r.stderr, stderr);
    });
  }

  test('archiving runs that are not all terminal exits 68 with the report', async () => {
    const r = await home.run('sequence', ['archive', R.running, R.failed, missing]);
    assert.equal(r.code, 68);
    const report = lastJson(r.stdout);
    assert.ok(S.isArchiveResult(report));
    assert.deepEqual(report, { archived: 1, alreadyArchived: 0, notFound: 1, notTerminal: [{ id: R.running, status: 'running' }] });
  });

  test('settings saved without a restart exit 69 with the settings set: hint', async () => {
    home.mutateState((s) => { s.settingsRestartSkipped.dispatch = 'dispatch restart skipped because a job runs'; });
    const r = await home.run('dispatch', ['settings', 'set', '--max-slots', '6', '--meter-threshold', '0.9']);
    assert.equal(r.code, 69);
    assert.equal(lastLine(r.stderr), 'settings set: dispatch restart skipped because a job runs');
    const values = lastJson((await home.run('dispatch', ['settings', 'get'])).stdout);
    assert.equal(values.maxSlots, 6);
    assert.equal(values.meterThreshold, 0.9);
  });

  test('an update with work in flight is refused with 68', async () => {
    home.mutateState((s) => { s.quiescence = { quiet: false, blockers: [{ kind: 'dispatch', count: 1, detail: '1 job running' }] }; });
    const q = await home.run('orlim', ['update', '--quiescence', '--json']);
    assert.equal(q.code, 68);
    assert.ok(S.isQuiescence(lastJson(q.stdout)));
    assert.equal((await home.run('orlim', ['update'])).code, 68);
    assert.equal((await home.run('orlim', ['update', '--force'])).code, 0);
  });
});

describe('contexts', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  const { personal, team } = WORLD.contexts;
  const slugs = async (args, opts) => lastJson((await home.run('project', args, opts)).stdout).map((p) => p.slug).sort();

  test('an unscoped read answers the default context', async () => {
    assert.deepEqual(await slugs(['list']), ['board', 'orchard']);
  });

  test('ORLIM_CONTEXT scopes a read', async () => {
    assert.deepEqual(await slugs(['list'], { context: team }), ['atlas-api']);
  });

  test('--context scopes a read and wins over ORLIM_CONTEXT', async () => {
    assert.deepEqual(await slugs(['list', '--context', team], { context: personal }), ['atlas-api']);
  });

  test('every context-scoped store answers only its context', async () => {
    for (const [app, args] of [['memory', ['list', '--brief']], ['library', ['list', '--brief']], ['ideas', ['list']]]) {
      const rows = lastJson((await home.run(app, args, { context: team })).stdout);
      assert.ok(rows.length > 0, app);
      assert.ok(rows.every((r) => r.contextId === team), app);
    }
  });
});

describe('one state behind every program', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('acknowledging a gate moves the run on to its next step', async () => {
    const r = await home.run('sequence', ['ack', R.paused, '--data', '{"decision":"approve"}', '--step-run', WORLD.gateStepRun]);
    assert.equal(r.code, 0, r.stderr);
    const run = lastJson((await home.run('sequence', ['status', R.paused])).stdout);
    assert.equal(run.status, 'running');
    assert.equal(run.currentStep, 'implement');
    const gate = run.steps.find((s) => s.id === WORLD.gateStepRun);
    assert.deepEqual([gate.status, gate.ackedBy, gate.output], ['succeeded', { kind: 'operator' }, { decision: 'approve' }]);
    assert.equal((await home.run('sequence', ['ack', R.paused, '--data', '{}', '--step-run', WORLD.gateStepRun])).code, 68);
  });

  test('a started run is listed by the next read', async () => {
    const r = await home.run('sequence', ['run', 'code-task', '--input', '{"task":"x"}', '--project', 'board', '--title', 'New one']);
    assert.equal(r.code, 0, r.stderr);
    const { id } = lastJson(r.stdout);
    const runs = lastJson((await home.run('sequence', ['runs', '--status', 'queued', '--project', WORLD.projects.board])).stdout);
    const run = runs.find((x) => x.id === id);
    assert.equal(run?.title, 'New one');
    assert.deepEqual(run.input, { task: 'x' });
  });

  test('programs running side by side lose none of their changes', async () => {
    const changes = SETTINGS_APPS.filter((a) => a !== 'orlim').map((app) => {
      const key = { dispatch: '--max-slots', worker: '--max-turns', usage: '--warn-at-utilization-pct', sequence: '--default-run-project', deputy: '--pass-interval-ms', janitor: '--retention-days', relay: '--enabled', messaging: '--default-ttl-hours' }[app];
      const value = { sequence: 'orchard', relay: 'true', deputy: '7000' }[app] ?? '7';
      return [app, key, value];
    });
    const results = await Promise.all(changes.map(([app, key, value]) => home.run(app, ['settings', 'set', key, value])));
    results.forEach((r) => assert.equal(r.code, 0, r.stderr));
    const stored = home.readState().settings;
    assert.equal(stored.dispatch.maxSlots, 7);
    assert.equal(stored.sequence.defaultRunProject, 'orchard');
    assert.equal(stored.relay.enabled, true);
    assert.equal(Object.keys(stored).filter((a) => SETTINGS_APPS.includes(a)).length, changes.length);
  });

  test('every run is written to the call log with its context', async () => {
    home.clearCalls();
    await home.run('project', ['list'], { context: WORLD.contexts.team });
    const [call] = home.calls();
    assert.deepEqual([call.app, call.args, call.context, call.code], ['project', ['list'], WORLD.contexts.team, 0]);
  });

  test('a fault answers in place of the command, once when asked', async () => {
    home.setFault('foreman check', { code: 2, stderr: 'foreman is wedged', once: true });
    const first = await home.run('foreman', ['check']);
    assert.deepEqual([first.code, first.stderr.trim(), first.stdout], [2, 'foreman is wedged', '']);
    const second = await home.run('foreman', ['check']);
    assert.equal(second.code, 0);
  });

  test('a fault can print a report of its own', async () => {
    home.setFault('usage get', { code: 0, stdout: 'polling…\n[{"provider":"x"}]\n' });
    const r = await home.run('usage', ['get']);
    assert.deepEqual(lastJson(r.stdout), [{ provider: 'x' }]);
    home.setFault('usage get', null);
    assert.ok(list(S.isUsageSnapshot)(lastJson((await home.run('usage', ['get'])).stdout)));
  });

  test('a delay fault answers as usual, late, with the state it read before what happened meanwhile', async () => {
    home.setFault('foreman check', { delayMs: 1500, once: true });
    home.clearCalls();
    const started = Date.now();
    const slow = home.run('foreman', ['check']);
    try {
      // The slow run is in the call log once it has read the state and answered; its delay follows.
      await until(() => home.calls().some((c) => c.app === 'foreman' && c.args[0] === 'check'), 'the slow check to read the state', { timeout: 60_000, every: 10 });
      await home.run('foreman', ['down']);
      const r = await slow;
      assert.ok(Date.now() - started >= 1500);
      assert.equal(lastJson(r.stdout).services.dispatch.green, true);
      assert.equal(lastJson((await home.run('foreman', ['check'])).stdout).services.dispatch.green, false);
    } finally {
      await slow;
      await home.run('foreman', ['up']);
    }
  });

  // Starts an installed program and follows it: what it printed so far, and
  // when it exited and when its streams closed.
  const follow = (app, args) => {
    const child = spawn(path.join(home.binDir, app), args, { env: { ...process.env, ...home.env }, stdio: ['ignore', 'pipe', 'pipe'] });
    const seen = { stdout: '', exit: null, closed: false };
    child.stdout.setEncoding('utf8').on('data', (d) => { seen.stdout += d; });
    child.stderr.resume();
    const exited = new Promise((r) => child.on('exit', (code) => { seen.exit = code; r(code); }));
    const closed = new Promise((r) => child.on('close', () => { seen.closed = true; r(); }));
    return { seen, exited, closed };
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));

  test('a hang holds the command until it is released, then it answers', async () => {
    const modes = [
      [{}, ''],
      [{ halfReport: true }, '{"hung":"dispatch stats","report":[{"half":'],
      [{ holdPipes: true }, ''],
      [{ halfReport: true, holdPipes: true }, '{"hung":"dispatch stats","report":[{"half":'],
    ];
    for (const [options, half] of modes) {
      const what = JSON.stringify(options);
      home.hang('dispatch stats', options);
      const run = follow('dispatch', ['stats']);
      // Another command of the same program answers meanwhile.
      assert.equal((await home.run('dispatch', ['list'])).code, 0, what);
      // The half report, once the program has come as far as its hang (late on a starved machine).
      for (const deadline = Date.now() + 60_000; run.seen.stdout.length < half.length && run.seen.exit === null && Date.now() < deadline; ) await pause(20);
      await pause(1500);
      assert.deepEqual([run.seen.exit, run.seen.closed, run.seen.stdout], [null, false, half], what);
      home.release('dispatch stats');
      assert.equal(await run.exited, 0, what);
      await run.closed;
      assert.ok(S.isDispatchStats(lastJson(run.seen.stdout.slice(half.length))), what);
    }
  });

  test('a hang with exits leaves only the child that holds the pipes', async () => {
    home.hang('foreman check', { holdPipes: true, exits: true });
    const run = follow('foreman', ['check']);
    try {
      assert.equal(await run.exited, 0);
      assert.ok(S.isForemanReport(lastJson(run.seen.stdout)));
      await pause(1000);
      assert.equal(run.seen.closed, false, 'the child holds the pipes');
    } finally {
      home.release('foreman check');
      await run.closed;
    }
  });

  test('a change is seen only once its call is in the call log', async () => {
    // A slow answer holds the run between its change and its end.
    home.setFault('foreman down', { delayMs: 1500, once: true });
    home.clearCalls();
    // Watched until the run ends, however late it starts on a starved machine.
    let ended = false;
    const run = home.run('foreman', ['down']).finally(() => { ended = true; });
    try {
      const recorded = () => home.calls().some((c) => c.app === 'foreman' && c.args[0] === 'down');
      let seen = false;
      while (!seen && !ended) {
        seen = home.readState().foreman.report.services.dispatch?.green === false;
        if (seen) assert.ok(recorded(), 'the change was seen before its call was recorded');
        else await new Promise((r) => setTimeout(r, 5));
      }
      assert.ok(seen, 'the change was seen while the run was held by its delay');
      assert.equal((await run).code, 0);
    } finally {
      await run;
      await home.run('foreman', ['up']);
    }
  });
  test('a call read from the call log has its change saved', async () => {
    // A large state makes the save long enough to be caught in the middle.
    home.mutateState((s) => { s.padding = 'x'.repeat(48 * 1024 * 1024); });
    home.clearCalls();
    try {
      // Watched until the run ends, however long a save takes on a starved machine.
      let ended = false;
      const run = home.run('foreman', ['down']).finally(() => { ended = true; });
      let recorded = false;
      while (!recorded && !ended) {
        recorded = home.calls().some((c) => c.app === 'foreman' && c.args[0] === 'down');
        if (recorded) assert.equal(home.readState().foreman.report.services.dispatch?.green, false, 'the call was read before its change was saved');
        else await new Promise((r) => setTimeout(r, 2));
      }
      assert.equal((await run).code, 0);
      assert.ok(home.calls().some((c) => c.app === 'foreman' && c.args[0] === 'down'), 'the call is recorded');
    } finally {
      home.mutateState((s) => { delete s.padding; });
      await home.run('foreman', ['up']);
    }
  });
});

describe('staged inputs', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());

  test('a document body is read from --body-file', async () => {
    const body = path.join(home.orlimHome, 'tmp', 'orlim-library-body.txt');
    fs.writeFileSync(body, 'Größe: 1\n');
    const r = await home.run('library', ['add', '--title', 'Sizes', '--category', 'note', '--format', 'markdown', '--scope', 'global', '--tags', 'a, b,', '--body-file', body]);
    assert.equal(r.code, 0, r.stderr);
    const receipt = lastJson(r.stdout);
    assert.ok(S.isLibraryStoreReceipt(receipt));
    assert.equal(receipt.bodyBytes, Buffer.byteLength('Größe: 1\n'));
    const doc = lastJson((await home.run('library', ['get', receipt.documentId])).stdout);
    assert.deepEqual([doc.body, doc.tags], ['Größe: 1\n', ['a', 'b']]);
  });

  test('a staged file that is missing fails the run', async () => {
    const r = await home.run('library', ['add', '--title', 'x', '--body-file', path.join(home.orlimHome, 'tmp', 'gone.txt')]);
    assert.equal(r.code, 2);
    assert.match(r.stderr, /cannot read .*gone\.txt/);
  });

  test('a sequence definition is read from --file and edited in place', async () => {
    const file = path.join(home.orlimHome, 'tmp', 'orlim-sequence-def.txt');
    fs.writeFileSync(file, JSON.stringify({ entry: 'a', steps: [{ name: 'a', kind: 'worker', routes: [{ label: null, to: null }] }] }));
    assert.equal((await home.run('sequence', ['create', 'tiny', '--file', file])).code, 0);
    const def = lastJson((await home.run('sequence', ['describe', 'tiny'])).stdout);
    assert.ok(S.isSequenceDefinition(def));
    assert.deepEqual([def.entry, def.version, def.origin.kind], ['a', 1, 'global']);
    fs.writeFileSync(file, 'name: tiny\ndescription: Now in YAML\n');
    assert.equal((await home.run('sequence', ['edit', 'tiny', '--file', file])).code, 0);
    const src = path.join(home.orlimHome, 'tmp', 'src.txt');
    assert.equal((await home.run('sequence', ['source', 'tiny', '--out', src])).code, 0);
    assert.equal(fs.readFileSync(src, 'utf8'), 'name: tiny\ndescription: Now in YAML\n');
    const edited = lastJson((await home.run('sequence', ['describe', 'tiny'])).stdout);
    assert.deepEqual([edited.version, edited.description], [2, 'Now in YAML']);
    assert.equal((await home.run('sequence', ['edit', 'code-task', '--file', file])).code, 68);
  });
});

describe('installed programs', () => {
  test('every app is installed as an executable under bin, with the token and the marker', async () => {
    const home = await createHome({ seed: false });
    try {
      for (const app of APPS) {
        const file = path.join(home.binDir, app);
        assert.ok(fs.statSync(file).mode & 0o111, `${app} is not executable`);
      }
      assert.match(home.token, /^[A-Za-z0-9_-]{32,}$/);
      assert.ok(fs.existsSync(path.join(home.orlimHome, 'setup-complete')));
      for (const folder of ['tmp', 'crash', 'sequence', 'sequence-drafts']) assert.ok(fs.statSync(path.join(home.orlimHome, folder)).isDirectory());
      const r = await runInstalled(home.pathDir, 'orlim-usage', ['get'], { env: { HOME: '/nonexistent', ORLIM_HOME: '' } });
      assert.equal(r.code, 0, r.stderr);
      assert.deepEqual(lastJson(r.stdout), []);
    } finally {
      await home.cleanup();
    }
  });

  test('tokens differ between homes and survive a reinstall', async () => {
    const a = await createHome({ seed: false });
    const b = await createHome({ seed: false });
    try {
      assert.notEqual(a.token, b.token);
      const before = a.token;
      installPrograms(a.orlimHome);
      assert.equal(a.token, before);
      installPrograms(a.orlimHome, { rotateToken: true });
      assert.notEqual(a.token, before);
    } finally {
      await a.cleanup();
      await b.cleanup();
    }
  });

  test('the entry takes its app from the name it is run under', async () => {
    const home = await createHome({ seed: true });
    try {
      const link = path.join(home.dir, 'orlim-project');
      fs.symlinkSync(new URL('./bin/standin.js', import.meta.url).pathname, link);
      const r = await runInstalled(home.dir, 'orlim-project', ['list'], { env: { ORLIM_HOME: home.orlimHome } });
      assert.equal(r.code, 0, r.stderr);
      assert.ok(list(S.isProject)(lastJson(r.stdout)));
    } finally {
      await home.cleanup();
    }
  });

  test('programPriority starts the programs that many steps lower, and 0 as usual again', async () => {
    const home = await createHome({ seed: true });
    // The wrapper execs `nice`, which execs node, so the pid stays. `nice`'s own command line
    // names standin.js too, before it has lowered itself: a run is out once node runs.
    const nodeRuns = (pid) => {
      const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      return argv.some((a) => a.endsWith('standin.js')) && path.basename(argv[0]) !== 'nice';
    };
    // The nice value of a run, read while a slow read holds it.
    const niceOfARun = async () => {
      home.setFault('project list', { delayMs: 1500, once: true });
      const child = spawn(path.join(home.binDir, 'project'), ['list'], { env: { ...process.env, ...home.env }, stdio: 'ignore' });
      const ended = new Promise((resolve) => child.on('close', resolve));
      let nice = null;
      for (let i = 0; i < 100 && nice === null; i += 1) {
        await new Promise((r) => setTimeout(r, 10));
        // Fields after the name: the 17th is nice.
        if (nodeRuns(child.pid)) {
          const stat = fs.readFileSync(`/proc/${child.pid}/stat`, 'utf8');
          nice = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[16]);
        }
      }
      await ended;
      return nice;
    };
    try {
      const usual = await niceOfARun();
      home.programPriority(3);
      assert.equal(await niceOfARun(), Math.min(usual + 3, 19));
      home.programPriority(0);
      assert.equal(await niceOfARun(), usual);
      // A run already out when the priority goes back gets the usual one too (raising it takes root).
      if (process.getuid?.() === 0) {
        home.programPriority(3);
        home.setFault('project list', { delayMs: 1500, once: true });
        const child = spawn(path.join(home.binDir, 'project'), ['list'], { env: { ...process.env, ...home.env }, stdio: 'ignore' });
        const ended = new Promise((resolve) => child.on('close', resolve));
        while (!nodeRuns(child.pid)) await new Promise((r) => setTimeout(r, 10));
        home.programPriority(0);
        assert.equal(os.getPriority(child.pid), usual);
        await ended;
      }
    } finally {
      await home.cleanup();
    }
  });

  test('ORLIM_STANDIN_STATE points the programs at another state file', async () => {
    const home = await createHome({ seed: true });
    try {
      const other = path.join(home.dir, 'other-state.json');
      const r = await home.run('project', ['list'], { env: { ORLIM_STANDIN_STATE: other } });
      assert.deepEqual(lastJson(r.stdout), []);
    } finally {
      await home.cleanup();
    }
  });
});

describe('lifecycle and message commands', () => {
  let home;
  before(async () => { home = await createHome({ seed: true }); });
  after(() => home.cleanup());
  const run = async (app, args) => {
    const r = await home.run(app, args);
    let report;
    try {
      report = lastJson(r.stdout);
    } catch { /* a text answer */ }
    return { ...r, report };
  };

  test('down, up and restart move the services and report as the board expects', async () => {
    // Without the supervisor a restart runs at once.
    assert.equal((await run('orlim', ['supervisor', 'stop'])).code, 0);
    const down = await run('foreman', ['down']);
    assert.ok(S.isForemanDown(down.report));
    assert.deepEqual(down.report.stopped, ['dispatch', 'messaging', 'sequence', 'scheduler']);
    assert.equal((await run('foreman', ['check'])).report.overall, 'red');
    const up = await run('foreman', ['up']);
    assert.ok(S.isForemanUp(up.report));
    assert.deepEqual([up.report.started.length, up.report.unavailable], [4, [{ name: 'ollama', reason: 'no model host on this machine' }]]);
    assert.equal((await run('foreman', ['check'])).report.overall, 'green');
    const done = await run('foreman', ['restart', 'dispatch']);
    assert.ok(S.isForemanRestart(done.report) && !done.report.queued);
    assert.deepEqual(done.report.affected, ['dispatch']);
  });

  test('with the supervisor running a restart is queued once', async () => {
    const started = await run('orlim', ['supervisor', 'start']);
    assert.equal(started.code, 0);
    assert.match(started.stdout, /^supervisor started/);
    const status = await run('orlim', ['supervisor', 'status']);
    assert.deepEqual([typeof status.report.label, status.report.loaded], ['string', true]);
    const first = await run('foreman', ['restart', 'sequence', '--force']);
    assert.ok(S.isForemanRestart(first.report));
    assert.deepEqual([first.report.queued, first.report.alreadyQueued, first.report.intent.force], [true, false, true]);
    const second = await run('foreman', ['restart', 'sequence']);
    assert.equal(second.report.alreadyQueued, true);
    const report = (await run('foreman', ['check'])).report;
    assert.deepEqual(report.pendingRestarts.map((p) => p.service), ['sequence']);
    assert.equal((await run('orlim', ['supervisor', 'stop'])).code, 0);
  });

  test('a poll stamps every provider and the last good poll only where it worked', async () => {
    const before = home.readState().usage.snapshots;
    const polled = await run('usage', ['poll']);
    assert.ok(polled.report.every(S.isUsageSnapshot));
    for (const snap of polled.report) {
      const old = before.find((b) => b.provider === snap.provider);
      assert.ok(snap.attemptedAt > old.attemptedAt, snap.provider);
      assert.equal(snap.polledAt > old.polledAt, snap.ok, snap.provider);
    }
  });

  test('messages are found by source, delivered, expired and acknowledged in bulk', async () => {
    const M = WORLD.messages;
    const found = await run('messaging', ['find-by-source-ref', '--source-app', 'sequence', '--source-ref', JSON.stringify({ runId: R.paused })]);
    assert.deepEqual(found.report.map((m) => m.id), [M.gate]);
    assert.equal((await run('messaging', ['find-by-source-ref', '--source-app', 'dispatch', '--source-ref', JSON.stringify({ runId: R.paused })])).report.length, 0);
    assert.equal((await run('messaging', ['mark-delivered', M.gate])).report.status, 'delivered');
    assert.equal((await run('messaging', ['expire', M.toApp])).report.status, 'expired');
    const many = await run('messaging', ['ack', '--ids', [M.gate, M.acknowledged, '00000000-0000-4000-8000-000000000000'].join(',')]);
    assert.ok(S.isAckManyResult(many.report));
    assert.deepEqual(many.report, { acknowledged: 1, alreadyTerminal: 1, notFound: 1 });
    const pending = await run('messaging', ['list', '--status', 'pending']);
    assert.ok(pending.report.every((m) => m.status === 'pending'));
    assert.ok(!pending.report.some((m) => [M.gate, M.toApp].includes(m.id)));
  });

  test('run control commands change the run they name', async () => {
    assert.equal((await run('sequence', ['cancel', R.queued])).code, 0);
    assert.equal((await run('sequence', ['status', R.queued])).report.status, 'cancelled');
    assert.equal((await run('sequence', ['retry', R.failed])).code, 0);
    assert.equal((await run('sequence', ['status', R.failed])).report.status, 'running');
    assert.equal((await run('sequence', ['update', R.running, '--title', '', '--description', 'Why'])).code, 0);
    const updated = (await run('sequence', ['status', R.running])).report;
    assert.deepEqual([updated.title, updated.description], ['', 'Why']);
    const repin = await run('sequence', ['update', R.succeeded, '--re-pin']);
    assert.ok(S.isRePinResult(repin.report));
    const unarchive = await run('sequence', ['unarchive', R.archived, R.running]);
    assert.ok(S.isUnarchiveResult(unarchive.report));
    assert.deepEqual(unarchive.report, { unarchived: 1, notArchived: 1, notFound: 0 });
    const reset = await run('dispatch', ['circuit', 'reset']);
    assert.ok(S.isCircuitReset(reset.report));
  });
});
