// Helpers for end-to-end suites: a throw-away fake $HOME whose Orlim home
// (<HOME>/.orlim) holds the stand-in programs and state, and the daemons.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDispatch, startMessaging } from './daemons.js';
import { installPrograms, prepareHome, PRIORITY_FILE } from './install.js';
import { carrying, processesWith, removeFolder } from './lib/processes.js';
import { Store, readCalls, CALL_LOG, statePathFor } from './lib/state.js';
import { openEventStream } from './lib/stream-client.js';
import { WORLD, seedWorld, worldState } from './world.js';

export { installPrograms, openEventStream, seedWorld, startDispatch, startMessaging, WORLD, worldState };

export const DEFAULT_PORTS = Object.freeze({ dispatch: 9790, messaging: 9794 });

// Runs one installed program; resolves { code, stdout, stderr } and never rejects
// on a non-zero exit.
export function runInstalled(binDir, app, args = [], { env = {}, context, input } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(binDir, app), args, {
      env: { ...process.env, ...env, ...(context ? { ORLIM_CONTEXT: context } : {}) },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code, signal) => resolve({ code, signal, stdout, stderr }));
    child.stdin.end(input ?? '');
  });
}

export async function createHome({ seed = true } = {}) {
  const prepared = await prepareHome({ seed });
  const { dir, orlimHome, pathDir } = prepared;
  const store = new Store(statePathFor(orlimHome, {}));
  const binDir = path.join(orlimHome, 'bin');
  const env = {
    HOME: dir,
    ORLIM_HOME: orlimHome,
    ORLIM_DISPATCH_HTTP_PORT: String(DEFAULT_PORTS.dispatch),
    ORLIM_MESSAGING_HTTP_PORT: String(DEFAULT_PORTS.messaging),
    PATH: `${pathDir}${path.delimiter}${process.env.PATH ?? ''}`,
  };
  const stoppers = new Set();
  const home = {
    dir,
    orlimHome,
    binDir,
    pathDir,
    statePath: store.file,
    env,
    get token() {
      return fs.readFileSync(path.join(orlimHome, 'daemon-token'), 'utf8').trim();
    },
    readState: () => store.read(),
    writeState: (state) => store.write(state),
    mutateState: (fn) => store.mutate(fn),
    // The programs run so far: { at, app, args, context, code }. Read under the state
    // lock: a run appends its record before it saves its changes, both under the lock,
    // so every call read here has its changes saved.
    calls: () => store.locked(() => readCalls(orlimHome)),
    clearCalls: () => fs.rmSync(path.join(orlimHome, CALL_LOG), { force: true }),
    // Makes "<app> <command>" (or "<app>") answer { code, stderr, stdout | report }
    // instead of running; once: only the next call.
    setFault: (key, fault) => store.mutate((s) => {
      s.faults ??= {};
      if (fault === null) delete s.faults[key];
      else s.faults[key] = fault;
    }),
    // Makes "<app> <command>" (or every "<app>" command) hang: it sleeps until
    // `release(key)`, then answers as usual. `halfReport` prints half a report
    // first; `holdPipes` starts a child that keeps its output open until the
    // release; with `exits` only that child hangs and the program answers.
    hang: (key, { halfReport = false, holdPipes = false, exits = false } = {}) => store.mutate((s) => {
      s.hangs ??= {};
      s.hangs[key] = { halfReport, holdPipes, exits };
    }),
    release: (key) => store.mutate((s) => {
      if (s.hangs) delete s.hangs[key];
    }),
    // Starts the programs `nice` steps lower in priority from now on (0: as usual). A stand-in run
    // reads and writes the whole state file, far more work than the program
    // it stands for, so a test that measures the board under a burst of runs
    // gives them only the time the board leaves.
    // Back at 0, the runs already out get this process's priority again
    // (raising it takes root; without, they end at the lower one).
    programPriority: (nice) => {
      const file = path.join(orlimHome, PRIORITY_FILE);
      if (nice !== 0) return fs.writeFileSync(file, `${nice}\n`);
      fs.rmSync(file, { force: true });
      for (const pid of processesWith(carrying(`ORLIM_STANDIN_HOME=${orlimHome}`))) {
        try {
          os.setPriority(pid, os.getPriority());
        } catch { /* ended meanwhile, or not ours to raise */ }
      }
    },
    run: (app, args, opts = {}) => runInstalled(binDir, app, args, { ...opts, env: { ...env, ...(opts.env ?? {}) } }),
    _stoppers: stoppers,
    cleanup: async () => {
      for (const stop of [...stoppers]) await stop();
      // Whatever still runs in the home (a program the board started as it closed) ends first.
      await removeFolder(dir);
    },
  };
  return home;
}

// Starts both daemons on free ports (or the given ones) over the home's state,
// points the home's env and config.json at them, and returns them.
export async function startDaemons(home, { dispatchPort = 0, messagingPort = 0, ...options } = {}) {
  const orlimHome = typeof home === 'string' ? home : home.orlimHome;
  const dispatch = await startDispatch({ ...options, home: orlimHome, port: dispatchPort });
  let messaging;
  try {
    messaging = await startMessaging({ ...options, home: orlimHome, port: messagingPort });
  } catch (e) {
    await dispatch.close();
    throw e;
  }
  const ports = { ORLIM_DISPATCH_HTTP_PORT: String(dispatch.port), ORLIM_MESSAGING_HTTP_PORT: String(messaging.port) };
  const configFile = path.join(orlimHome, 'config.json');
  let config = {};
  try {
    config = JSON.parse(fs.readFileSync(configFile, 'utf8'));
  } catch { /* none yet */ }
  config.env = { ...(config.env ?? {}), ...ports };
  fs.writeFileSync(configFile, `${JSON.stringify(config, null, 2)}\n`);
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    home._stoppers?.delete(stop);
    await Promise.all([dispatch.close(), messaging.close()]);
  };
  if (typeof home === 'object') {
    Object.assign(home.env, ports);
    home._stoppers?.add(stop);
  }
  return { dispatch, messaging, dispatchPort: dispatch.port, messagingPort: messaging.port, stop };
}
