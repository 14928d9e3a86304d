import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { Store, emptyState, resolveHome, statePathFor } from './lib/state.js';

const STATE_MODULE = new URL('./lib/state.js', import.meta.url).href;

function counterWriter(file, times) {
  const script = `
    const { Store } = await import(${JSON.stringify(STATE_MODULE)});
    const store = new Store(${JSON.stringify(file)});
    for (let i = 0; i < ${times}; i += 1) store.mutate((s) => { s.counter = (s.counter ?? 0) + 1; });
  `;
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`writer exited ${code}`))));
  });
}

test('writers in several processes lose no update', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-state-'));
  try {
    const file = path.join(dir, 'state.json');
    await Promise.all([1, 2, 3, 4].map(() => counterWriter(file, 150)));
    assert.equal(new Store(file).read().counter, 600);
    assert.equal(fs.existsSync(`${file}.lock`), false);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a lock is broken only when its holder is gone', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-state-'));
  const sleeper = spawn(process.execPath, ['-e', 'setTimeout(() => {}, 60000)'], { stdio: 'ignore' });
  try {
    const store = new Store(path.join(dir, 'state.json'));
    const dead = spawn(process.execPath, ['-e', '']);
    await new Promise((r) => dead.on('close', r));
    const old = new Date(Date.now() - 60_000);
    const cases = [
      // [owner file, lock's age, broken]
      [String(dead.pid), false, true],
      [null, true, true],
      [String(sleeper.pid), true, false],
      [null, false, false],
    ];
    for (const [owner, aged, broken] of cases) {
      fs.mkdirSync(store.lockDir);
      if (owner !== null) fs.writeFileSync(path.join(store.lockDir, 'owner'), owner);
      if (aged) fs.utimesSync(store.lockDir, old, old);
      assert.equal(store.heldByNobody(), broken, `owner ${owner}, aged ${aged}`);
      fs.rmSync(store.lockDir, { recursive: true, force: true });
    }
    fs.mkdirSync(store.lockDir);
    fs.writeFileSync(path.join(store.lockDir, 'owner'), String(dead.pid));
    store.mutate((s) => { s.touched = true; });
    assert.equal(store.read().touched, true);
    assert.equal(fs.existsSync(store.lockDir), false);
  } finally {
    sleeper.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a missing state file reads as the empty world', () => {
  const store = new Store(path.join(os.tmpdir(), 'standin-no-such-dir', 'state.json'));
  assert.deepEqual(Object.keys(store.read()).sort(), Object.keys(emptyState()).sort());
});

test('the Orlim home and the state file are found from the environment', () => {
  const cases = [
    [{ ORLIM_STANDIN_HOME: '/a', ORLIM_HOME: '/b', HOME: '/c' }, '/a'],
    [{ ORLIM_HOME: '/b', HOME: '/c' }, '/b'],
    [{ HOME: '/c' }, '/c/.orlim'],
  ];
  for (const [env, home] of cases) assert.equal(resolveHome(env), home);
  assert.throws(() => resolveHome({}), /Orlim home/);
  assert.equal(statePathFor('/h', {}), '/h/standin-state.json');
  assert.equal(statePathFor('/h', { ORLIM_STANDIN_STATE: '/x.json' }), '/x.json');
});
