// The program runner of the stand-in: picks the command from the table, runs it
// against the state file and turns its answer into stdout, stderr, the --out
// file and an exit code.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { CliError, EXIT, parseArgs } from './args.js';
import { Store, appendCall, resolveHome, sleepSync, statePathFor } from './state.js';
import { COMMANDS } from './commands/index.js';
import { Reply, reply } from './reply.js';

export { Reply, reply };

export const APPS = Object.freeze([
  'orlim', 'project', 'memory', 'library', 'directives', 'messaging', 'ideas', 'foreman', 'scheduler',
  'dispatch', 'code-index', 'brain', 'sequence', 'janitor', 'usage', 'relay', 'deputy', 'worker',
]);

export const programName = (app) => (app === 'orlim' ? 'orlim' : `orlim-${app}`);


function findCommand(table, tokens) {
  const words = [];
  for (const tok of tokens) {
    if (tok.startsWith('-')) break;
    words.push(tok);
  }
  for (let n = words.length; n > 0; n -= 1) {
    const key = words.slice(0, n).join(' ');
    if (Object.hasOwn(table, key)) return { key, rest: tokens.slice(n) };
  }
  return null;
}

function usageText(app, table) {
  const names = Object.keys(table).sort();
  return `usage: ${programName(app)} <command> [options]\ncommands: ${names.join(', ')}`;
}

// The state as one run sees it. Its first change takes the state lock and
// keeps it to the end of the run; the changes are saved only after the run's
// call record is appended, so whoever sees what a call changed finds the call
// already recorded.
class RunStore {
  constructor(store) {
    this.store = store;
    this.state = null;
    this.seen = null;
  }

  // Until its first change the run reads the file once (a large home makes each
  // read slow) and every look (hangs, faults, the command) shares that reading.
  read() {
    if (this.state) return structuredClone(this.state);
    this.seen ??= this.store.read();
    return this.seen;
  }

  // As Store.mutate: a change that throws leaves nothing behind.
  mutate(fn) {
    if (!this.state) {
      this.store.lock();
      try {
        this.state = this.store.read();
      } catch (e) {
        this.store.unlock();
        throw e;
      }
    }
    const next = structuredClone(this.state);
    const result = fn(next);
    this.state = next;
    return result;
  }

  // Appends the call record, then saves the changes and lets the lock go.
  finish(record) {
    if (record) appendCall(record.home, record.entry);
    if (!this.state) return;
    try {
      this.store.write(this.state);
    } finally {
      this.state = null;
      this.store.unlock();
    }
  }
}

function takeFault(store, keys) {
  const pick = (state) => keys.find((k) => state.faults && Object.hasOwn(state.faults, k));
  const key = pick(store.read());
  if (!key) return null;
  const fault = store.read().faults[key];
  if (!fault.once) return fault;
  // A one-off fault is claimed under the lock, so only one run gets it.
  return store.mutate((s) => {
    const k = pick(s);
    if (!k) return null;
    const claimed = s.faults[k];
    if (claimed.once) delete s.faults[k];
    return claimed;
  });
}

// The hang set for this run ("<app> <command>", else "<app>"), read without
// the lock: a hung run holds nothing another run needs.
function hangFor(statePath, keys, store = new Store(statePath)) {
  let hangs;
  try {
    hangs = store.read().hangs ?? {};
  } catch {
    return null;
  }
  const key = keys.find((k) => Object.hasOwn(hangs, k));
  return key ? { key, ...hangs[key] } : null;
}

const HANG_LIMIT_MS = 10 * 60_000;  // a hung run that nobody ends or releases ends here

// A child of the program that keeps its stdout and stderr open until the hang
// is released (it is in the program's process group, as a helper it started would be).
function startPipeHolder(statePath, key) {
  const script = `
    const fs = require('node:fs');
    const held = () => { try { return Object.hasOwn(JSON.parse(fs.readFileSync(${JSON.stringify(statePath)}, 'utf8')).hangs ?? {}, ${JSON.stringify(key)}); } catch { return true; } };
    const end = Date.now() + ${HANG_LIMIT_MS};
    const tick = () => (held() && Date.now() < end ? setTimeout(tick, 100) : process.exit(0));
    tick();`;
  spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'inherit', 'inherit'] }).unref();
}

// Sleeps until the hang is released (removed from the state), then the run answers as usual.
function hangUntilReleased(statePath, hang) {
  if (hang.holdPipes) startPipeHolder(statePath, hang.key);
  if (hang.halfReport) fs.writeSync(1, `{"hung":${JSON.stringify(hang.key)},"report":[{"half":`);
  if (hang.exits) return;
  const end = Date.now() + HANG_LIMIT_MS;
  while (hangFor(statePath, [hang.key]) && Date.now() < end) sleepSync(100);
}

// Runs one program invocation. Never throws; returns what the process emits.
export function runProgram(app, tokens, { env = process.env } = {}) {
  const startedAt = new Date().toISOString();
  const out = { code: EXIT.OK, stdout: '', stderr: '', outFile: null, outText: null };
  const prog = programName(app);
  const table = COMMANDS[app];
  let home;
  let command = null;
  let store = null;
  let slow = 0;
  try {
    home = resolveHome(env);
    if (!table) throw new CliError(EXIT.USAGE, `unknown program ${prog}`);
    const found = findCommand(table, tokens);
    if (!found) {
      const first = tokens[0];
      const what = first === undefined ? 'missing command' : `unknown command ${JSON.stringify(first)}`;
      throw new CliError(EXIT.USAGE, `${what}\n${usageText(app, table)}`, { bare: true });
    }
    command = found.key;
    const decl = table[command];
    const { flags, args } = parseArgs(found.rest, decl);
    out.outFile = flags.out ?? null;
    store = new RunStore(new Store(statePathFor(home, env)));
    const hang = hangFor(statePathFor(home, env), [`${app} ${command}`, app], store);
    if (hang) {
      hangUntilReleased(statePathFor(home, env), hang);
      // Released: the run answers from the state as it is now.
      store = new RunStore(new Store(statePathFor(home, env)));
    }
    const fault = takeFault(store, [`${app} ${command}`, app]);
    // A fault of only `delayMs` answers as usual, that long after reading the state: a slow read.
    slow = fault && Object.keys(fault).every((k) => k === 'delayMs' || k === 'once') ? fault.delayMs : 0;
    let answer;
    if (fault && !slow) {
      answer = reply({
        report: fault.report,
        text: fault.stdout,
        code: fault.code ?? EXIT.FAIL,
        stderr: fault.stderr ? [fault.stderr] : [],
      });
    } else {
      const explicit = flags.context ?? (env.ORLIM_CONTEXT ? env.ORLIM_CONTEXT : null);
      const ctx = makeContext({ app, command, flags, args, env, home, store, explicit });
      answer = decl.run(ctx);
    }
    emit(out, answer instanceof Reply ? answer : reply({ report: answer }));
  } catch (e) {
    if (e instanceof CliError) {
      out.code = e.code;
      const prefix = command ? `${prog} ${command}` : prog;
      out.stderr += e.bare ? `${prog}: ${e.message}\n` : `${prefix}: ${e.message}\n`;
      if (e.code === EXIT.USAGE && !e.bare && table) out.stderr += `${usageText(app, table)}\n`;
    } else {
      out.code = EXIT.FAIL;
      out.stderr += `${prog}: internal error: ${e?.stack ?? e}\n`;
    }
  }
  const record = home ? {
    home,
    entry: { at: new Date().toISOString(), startedAt, app, args: tokens, context: env.ORLIM_CONTEXT ?? null, code: out.code },
  } : null;
  try {
    if (store) store.finish(record);
    else if (record) appendCall(record.home, record.entry);
  } catch (e) {
    out.code = EXIT.FAIL;
    out.stderr += `${prog}: internal error: ${e?.stack ?? e}\n`;
  }
  if (slow > 0) sleepSync(slow);
  return out;
}

function emit(out, answer) {
  out.code = answer.code;
  for (const line of answer.lines) out.stdout += `${line}\n`;
  for (const line of answer.stderr) out.stderr += line.endsWith('\n') ? line : `${line}\n`;
  let body = null;
  if (answer.report !== undefined) body = `${JSON.stringify(answer.report)}\n`;
  else if (answer.text !== undefined) body = answer.text;
  if (body === null) return;
  if (out.outFile) out.outText = body;
  else out.stdout += body;
}

function makeContext({ app, command, flags, args, env, home, store, explicit }) {
  let cached = null;
  const ctx = {
    app,
    command,
    flags,
    args,
    env,
    home,
    store,
    // The context named by --context or ORLIM_CONTEXT, or null when unscoped.
    explicitContext: explicit,
    get state() {
      cached ??= store.read();
      return cached;
    },
    // The context a read is scoped to: the one named, else the default one.
    get contextId() {
      if (explicit) return explicit;
      const entries = ctx.state.contexts ?? [];
      return (entries.find((c) => c.default) ?? entries[0])?.tenantId ?? null;
    },
    mutate(fn) {
      const result = store.mutate(fn);
      cached = null;
      return result;
    },
    now: () => new Date().toISOString(),
    // Reads a staged input (--file, --body-file); a missing file is a failure.
    readInput(file) {
      try {
        return fs.readFileSync(file, 'utf8');
      } catch (e) {
        throw new CliError(EXIT.FAIL, `cannot read ${file}: ${e.code ?? e.message}`);
      }
    },
  };
  return ctx;
}

// Writes a program's outcome to the real streams; the --out file goes last so
// that the file exists only once the run is complete.
export function finishProcess(result) {
  if (result.outFile && result.outText !== null) {
    try {
      fs.writeFileSync(result.outFile, result.outText);
    } catch (e) {
      result.stderr += `cannot write ${result.outFile}: ${e.message}\n`;
      result.code = EXIT.FAIL;
    }
  }
  if (result.stdout) process.stdout.write(result.stdout);
  if (result.stderr) process.stderr.write(result.stderr);
  process.exitCode = result.code;
}
