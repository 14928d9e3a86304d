// Installs the stand-in programs into an Orlim home the way the board expects
// to find them: <home>/bin/<app> (and <home>/bin/orlim), the daemon token and
// the setup-complete marker.
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { APPS, programName } from './lib/cli.js';

export const STANDIN_ENTRY = fileURLToPath(new URL('./bin/standin.js', import.meta.url));
export const HOME_FOLDERS = Object.freeze(['bin', 'tmp', 'crash', 'sequence', 'sequence-drafts']);

const shQuote = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;

// How many nice steps lower the home's programs start, when the file is there.
export const PRIORITY_FILE = 'standin-nice';

function wrapper(home, app) {
  return [
    '#!/bin/sh',
    `# stand-in ${programName(app)}`,
    `if [ -z "\${ORLIM_STANDIN_HOME:-}" ]; then ORLIM_STANDIN_HOME=${shQuote(home)}; fi`,
    'export ORLIM_STANDIN_HOME',
    // A home may ask for its programs at a lower priority (see the harness's `programPriority`).
    `if [ -r "$ORLIM_STANDIN_HOME/${PRIORITY_FILE}" ] && read nice < "$ORLIM_STANDIN_HOME/${PRIORITY_FILE}"; then`,
    `  exec nice -n "$nice" ${shQuote(process.execPath)} ${shQuote(STANDIN_ENTRY)} ${app} "$@"`,
    'fi',
    `exec ${shQuote(process.execPath)} ${shQuote(STANDIN_ENTRY)} ${app} "$@"`,
    '',
  ].join('\n');
}

export function newToken() {
  return randomBytes(32).toString('base64url');
}

// pathDir, when given, also gets the programs under their full names
// (orlim-<app>), for putting on PATH.
export function installPrograms(home, { pathDir = null, rotateToken = false } = {}) {
  for (const folder of HOME_FOLDERS) fs.mkdirSync(path.join(home, folder), { recursive: true });
  const programs = {};
  for (const app of APPS) {
    const file = path.join(home, 'bin', app);
    fs.writeFileSync(file, wrapper(home, app), { mode: 0o755 });
    fs.chmodSync(file, 0o755);
    programs[app] = file;
    if (pathDir) {
      fs.mkdirSync(pathDir, { recursive: true });
      const named = path.join(pathDir, programName(app));
      fs.writeFileSync(named, wrapper(home, app), { mode: 0o755 });
      fs.chmodSync(named, 0o755);
    }
  }
  if (pathDir) installSourceControl(home, pathDir);
  const tokenFile = path.join(home, 'daemon-token');
  let token = null;
  if (!rotateToken) {
    try {
      token = fs.readFileSync(tokenFile, 'utf8').trim() || null;
    } catch { /* none yet */ }
  }
  if (!token) {
    token = newToken();
    fs.writeFileSync(tokenFile, `${token}\n`, { mode: 0o600 });
  }
  fs.writeFileSync(path.join(home, 'setup-complete'), `${new Date().toISOString()}\n`);
  return { home, binDir: path.join(home, 'bin'), programs, token };
}

// A throw-away fake $HOME with its Orlim home at <dir>/.orlim, programs
// installed and, with seed, the sample world written.
export async function prepareHome({ seed = false, dir } = {}) {
  const root = dir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'orlim-standin-'));
  const orlimHome = path.join(root, '.orlim');
  const pathDir = path.join(root, 'standin-path');
  const installed = installPrograms(orlimHome, { pathDir });
  if (seed) {
    const { seedWorld } = await import('./world.js');
    seedWorld(orlimHome);
  }
  return { dir: root, orlimHome, pathDir, token: installed.token };
}

export const SOURCE_CONTROL_ENTRY = fileURLToPath(new URL('./bin/source-control.js', import.meta.url));

// gh and git stand-ins, on the test PATH only: they answer from the state file.
function installSourceControl(home, pathDir) {
  for (const program of ['gh', 'git']) {
    const file = path.join(pathDir, program);
    const script = [
      '#!/bin/sh',
      `# stand-in ${program}`,
      `if [ -z "\${ORLIM_STANDIN_HOME:-}" ]; then ORLIM_STANDIN_HOME=${shQuote(home)}; fi`,
      'export ORLIM_STANDIN_HOME',
      `exec ${shQuote(process.execPath)} ${shQuote(SOURCE_CONTROL_ENTRY)} ${program} "$@"`,
      '',
    ].join('\n');
    fs.writeFileSync(file, script, { mode: 0o755 });
    fs.chmodSync(file, 0o755);
  }
}
