// The command-line tool a board carries in its resource folder
// (<resources>/orlim-cli/orlim): it reports its version, prints its setup
// questions and provisions from an answers file, streaming log lines and
// ending on a setup report. Its behaviour comes from `bundled-cli.json`
// beside it; every run is appended to `bundled-calls.jsonl` there.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BUNDLED_ENTRY = fileURLToPath(new URL('./bin/bundled-orlim.js', import.meta.url));
export const BUNDLED_CONFIG = 'bundled-cli.json';
export const BUNDLED_CALLS = 'bundled-calls.jsonl';

const q = (extra) => ({ prompt: '?', reason: '', available: true, ...extra });

// The questions of a machine where Ollama cannot be installed.
export const SAMPLE_QUESTIONS = {
  kind: 'setup-questions',
  version: 1,
  questions: [
    q({ id: 'db.target', group: 'Database', label: 'Where the database runs', kind: 'choose', default: 'local',
      options: [{ value: 'local', label: 'On this machine', hint: 'A private Postgres managed by Orlim.' }, { value: 'remote', label: 'A server I already run' }] }),
    q({ id: 'db.url', group: 'Database', label: 'Database URL', kind: 'text', input: 'url', default: '',
      hint: 'postgres://user@host:5432/orlim', askedWhen: { id: 'db.target', equals: 'remote' } }),
    q({ id: 'db.password', group: 'Database', label: 'Database password', kind: 'text', input: 'secret', default: '',
      askedWhen: { id: 'db.target', equals: 'remote' } }),
    q({ id: 'tmux', group: 'Tools', label: 'Install tmux', kind: 'confirm', default: true, hint: 'Agents run in tmux sessions.' }),
    q({ id: 'ollama.target', group: 'Tools', label: 'Install Ollama', kind: 'confirm', default: true, available: false,
      reason: 'Ollama has no install route for this machine.' }),
  ],
};

export const SAMPLE_REPORT = {
  kind: 'setup-report',
  version: 1,
  items: [
    { id: 'db.target', outcome: 'installed' },
    { id: 'tmux', outcome: 'installed' },
    { id: 'ollama.target', outcome: 'skipped' },
  ],
  deferred: [],
};

export const SAMPLE_LOG = ['installing the orlim CLI', 'starting the database', 'running migrations', 'setup finished'];

/**
 * Lays the tool out in <resourceDir>/orlim-cli. Options: `version` (the
 * product it reports), `questions`, `report` (printed last; null prints
 * none), `log` (lines printed before it), `code` (the setup's exit code),
 * `lineDelayMs`, `echoAnswers` (prints the answers it read, as a careless
 * tool might), `flood` ({ kind: 'lines', seconds } prints lines without pause
 * for that long, { kind: 'endless-line' } one line that never ends).
 */
export function installBundledCli(resourceDir, options = {}) {
  const dir = path.join(resourceDir, 'orlim-cli');
  fs.mkdirSync(dir, { recursive: true });
  const config = {
    version: { product: options.version ?? '1.6.1', contract: '3', commit: 'bundled' },
    questions: options.questions ?? SAMPLE_QUESTIONS,
    report: options.report === undefined ? SAMPLE_REPORT : options.report,
    log: options.log ?? SAMPLE_LOG,
    code: options.code ?? 0,
    lineDelayMs: options.lineDelayMs ?? 150,
    echoAnswers: options.echoAnswers ?? false,
    flood: options.flood ?? null,
  };
  fs.writeFileSync(path.join(dir, BUNDLED_CONFIG), JSON.stringify(config, null, 2));
  const program = path.join(dir, 'orlim');
  const sh = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;
  fs.writeFileSync(program, `#!/bin/sh\nORLIM_BUNDLED_DIR=${sh(dir)} exec ${sh(process.execPath)} ${sh(BUNDLED_ENTRY)} "$@"\n`, { mode: 0o755 });
  return {
    dir,
    program,
    // The runs so far: { args, answers?, answersMode?, answersPath? }.
    calls: () => {
      const file = path.join(dir, BUNDLED_CALLS);
      if (!fs.existsSync(file)) return [];
      return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
  };
}
