import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { installBundledCli, SAMPLE_LOG, SAMPLE_REPORT } from './bundled-cli.js';

function setup(options) {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'bundled-cli-'));
  const home = path.join(base, '.orlim');
  const tool = installBundledCli(path.join(base, 'resources'), options);
  const run = (args) => spawnSync(tool.program, args, { env: { ...process.env, ORLIM_STANDIN_HOME: '', ORLIM_HOME: home }, encoding: 'utf8' });
  return { base, home, tool, run, cleanup: () => fs.rmSync(base, { recursive: true, force: true }) };
}

test('reports its version and its questions on the last line', () => {
  const t = setup({ version: '9.0.0', lineDelayMs: 0 });
  try {
    const version = t.run(['version', '--json']);
    assert.equal(JSON.parse(version.stdout.trim().split('\n').at(-1)).product, '9.0.0');
    const questions = JSON.parse(t.run(['setup', '--questions', '--json']).stdout.trim().split('\n').at(-1));
    assert.equal(questions.kind, 'setup-questions');
  } finally {
    t.cleanup();
  }
});

test('provisions from the answers file: log lines, setup-complete, the report last', () => {
  const t = setup({ lineDelayMs: 0 });
  try {
    const answers = path.join(t.base, 'answers.json');
    fs.writeFileSync(answers, JSON.stringify({ tmux: true }), { mode: 0o600 });
    const r = t.run(['setup', '--answers', `@${answers}`, '--report-json']);
    assert.equal(r.status, 0, r.stderr);
    const lines = r.stdout.trim().split('\n');
    assert.deepEqual(lines.slice(0, -1), SAMPLE_LOG);
    assert.deepEqual(JSON.parse(lines.at(-1)), SAMPLE_REPORT);
    assert.ok(fs.existsSync(path.join(t.home, 'setup-complete')));
    assert.deepEqual(t.tool.calls().at(-1), { args: ['setup', '--answers', `@${answers}`, '--report-json'], answersPath: answers, answers: { tmux: true }, answersMode: '600' });
  } finally {
    t.cleanup();
  }
});

test('a failing setup exits with its code and writes no marker; a missing answers file is refused', () => {
  const t = setup({ code: 69, lineDelayMs: 0 });
  try {
    const answers = path.join(t.base, 'answers.json');
    fs.writeFileSync(answers, '{}');
    assert.equal(t.run(['setup', '--answers', `@${answers}`, '--report-json']).status, 69);
    assert.ok(!fs.existsSync(path.join(t.home, 'setup-complete')));
    assert.equal(t.run(['setup', '--answers', '@/nowhere.json', '--report-json']).status, 64);
  } finally {
    t.cleanup();
  }
});
