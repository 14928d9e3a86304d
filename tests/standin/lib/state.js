// The one JSON state file that every program and daemon of the stand-in shares.
// Writes are atomic (temp file + rename) and serialised by a lock directory, so
// programs running side by side never lose each other's changes.
import fs from 'node:fs';
import path from 'node:path';

export const STATE_FILE = 'standin-state.json';
export const CALL_LOG = 'standin-calls.jsonl';

export function resolveHome(env = process.env) {
  if (env.ORLIM_STANDIN_HOME) return env.ORLIM_STANDIN_HOME;
  if (env.ORLIM_HOME) return env.ORLIM_HOME;
  if (env.HOME) return path.join(env.HOME, '.orlim');
  throw new Error('cannot tell the Orlim home: set ORLIM_HOME or HOME');
}

export function statePathFor(home, env = process.env) {
  return env.ORLIM_STANDIN_STATE || path.join(home, STATE_FILE);
}

const PERSONAL = '00000000-0000-4000-8000-00000000c0de';

export function emptyState() {
  return {
    standin: 1,
    orlim: { product: '1.6.1', contract: '3', commit: 'standin' },
    contexts: [{ tenantId: PERSONAL, tenantName: null, default: true, role: 'owner', personal: true }],
    projects: [],
    bindings: [],
    dispatch: {
      jobs: [],
      workerEvents: {},
      maxSlots: 4,
      backendPid: null,
      circuit: { open: false, openUntil: null, reopensInMs: null, failures: 0 },
      admissionPaused: false,
      sessions: [],
      sessionCapacity: 2,
      sessionsHosted: true,
      handingOff: false,
    },
    sequences: { definitions: [], runs: [], shadowedBuiltins: [], gateForms: {}, gateBriefs: {} },
    messages: [],
    memories: [],
    library: [],
    ideas: [],
    usage: { snapshots: [] },
    foreman: {
      report: { overall: 'green', checkedAt: new Date().toISOString(), services: {}, supervisor: { running: false } },
      doctor: { ok: true, checks: [] },
      models: { providers: [] },
    },
    supervisor: { label: 'orlim.foreman.watch', loaded: false },
    deputy: { instance: null },
    settings: {},
    settingsRestartSkipped: {},
    quiescence: { quiet: true, blockers: [] },
    faults: {},
  };
}

export function sleepSync(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

export class Store {
  constructor(file) {
    this.file = file;
    this.lockDir = `${file}.lock`;
  }

  read() {
    let text;
    try {
      text = fs.readFileSync(this.file, 'utf8');
    } catch (e) {
      if (e.code === 'ENOENT') return emptyState();
      throw e;
    }
    return JSON.parse(text);
  }

  write(state) {
    fs.mkdirSync(path.dirname(this.file), { recursive: true });
    const tmp = `${this.file}.${process.pid}.${Math.random().toString(36).slice(2)}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify(state, null, 1));
    fs.renameSync(tmp, this.file);
  }

  lock() {
    // A holder on a starved core can hold the lock for many seconds: only a dead one's is broken.
    const deadline = Date.now() + 60_000;
    for (;;) {
      try {
        fs.mkdirSync(this.lockDir);
        fs.writeFileSync(path.join(this.lockDir, 'owner'), String(process.pid));
        return;
      } catch (e) {
        if (e.code === 'ENOENT') {
          fs.mkdirSync(path.dirname(this.lockDir), { recursive: true });
          continue;
        }
        if (e.code !== 'EEXIST') throw e;
      }
      if (this.heldByNobody()) fs.rmSync(this.lockDir, { recursive: true, force: true });
      if (Date.now() > deadline) throw new Error(`state lock ${this.lockDir} is held`);
      sleepSync(3);
    }
  }

  // The lock's holder has died: its process is gone, or it never wrote its pid and a
  // while has passed (it died between making the lock and naming itself).
  heldByNobody() {
    let owner;
    try {
      owner = Number(fs.readFileSync(path.join(this.lockDir, 'owner'), 'utf8'));
    } catch {
      try {
        return Date.now() - fs.statSync(this.lockDir).mtimeMs > 5_000;
      } catch {
        return false;
      }
    }
    if (!Number.isInteger(owner) || owner <= 0) return false;
    try {
      process.kill(owner, 0);
      return false;
    } catch (e) {
      return e.code === 'ESRCH';
    }
  }

  unlock() {
    fs.rmSync(this.lockDir, { recursive: true, force: true });
  }

  // Runs fn under the lock: what it reads is no run's half-saved work.
  locked(fn) {
    this.lock();
    try {
      return fn();
    } finally {
      this.unlock();
    }
  }

  // Runs fn on the current state under the lock and saves what it leaves.
  mutate(fn) {
    this.lock();
    try {
      const state = this.read();
      const result = fn(state);
      this.write(state);
      return result;
    } finally {
      this.unlock();
    }
  }
}

export function appendCall(home, record) {
  try {
    fs.appendFileSync(path.join(home, CALL_LOG), `${JSON.stringify(record)}\n`);
  } catch { /* the call log is a convenience */ }
}

export function readCalls(home) {
  let text;
  try {
    text = fs.readFileSync(path.join(home, CALL_LOG), 'utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

export function nowIso() {
  return new Date().toISOString();
}
