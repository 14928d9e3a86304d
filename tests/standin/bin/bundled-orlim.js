#!/usr/bin/env node
// The carried command-line tool; see ../bundled-cli.js.
import fs from 'node:fs';
import path from 'node:path';
import { BUNDLED_CALLS, BUNDLED_CONFIG } from '../bundled-cli.js';
import { Store, resolveHome, statePathFor } from '../lib/state.js';

// The wrapper in the resource folder names the folder it sits in.
const here = process.env.ORLIM_BUNDLED_DIR;
const config = JSON.parse(fs.readFileSync(path.join(here, BUNDLED_CONFIG), 'utf8'));
const args = process.argv.slice(2);
const record = (entry) => fs.appendFileSync(path.join(here, BUNDLED_CALLS), JSON.stringify({ args, ...entry }) + '\n');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A hostile setup: lines as fast as the reader takes them for `seconds`, or
// one line that never ends. It stops when the board ends it or stops reading,
// and a flood that runs its time out fails the setup.
async function flood({ kind, seconds = 30 }) {
  process.stdout.on('error', () => process.exit(141));
  const write = (chunk) => new Promise((r) => process.stdout.write(chunk, r));
  const end = Date.now() + seconds * 1000;
  let n = 0;
  for (;;) {
    if (kind === 'endless-line') {
      await write('x'.repeat(65536));
      continue;
    }
    if (Date.now() > end) return 1;
    let chunk = '';
    for (let i = 0; i < 500; i++) chunk += `flood line ${n++} of a setup that prints without pause\n`;
    await write(chunk);
  }
}

async function main() {
  if (same(args, ['version', '--json'])) {
    record({});
    process.stdout.write(`${JSON.stringify(config.version)}\n`);
    return 0;
  }
  if (same(args, ['setup', '--questions', '--json'])) {
    record({});
    process.stdout.write(`reading this machine\n${JSON.stringify(config.questions)}\n`);
    return 0;
  }
  if (args[0] === 'setup' && args[1] === '--answers' && args[2]?.startsWith('@') && args.includes('--report-json')) {
    const answersPath = args[2].slice(1);
    let answers = null;
    let answersMode = null;
    try {
      answers = JSON.parse(fs.readFileSync(answersPath, 'utf8'));
      answersMode = (fs.statSync(answersPath).mode & 0o777).toString(8);
    } catch (error) {
      record({ answersPath, error: String(error) });
      process.stderr.write(`orlim setup: cannot read ${answersPath}\n`);
      return 64;
    }
    record({ answersPath, answers, answersMode });
    if (config.echoAnswers) process.stdout.write(`answers: ${JSON.stringify(answers)}\n`);
    if (config.flood) return flood(config.flood);
    for (const line of config.log) {
      process.stdout.write(`${line}\n`);
      await sleep(config.lineDelayMs);
    }
    if (config.code !== 0) {
      process.stderr.write('orlim setup: install failed\n');
      return config.code;
    }
    const home = resolveHome(process.env);
    fs.mkdirSync(home, { recursive: true });
    fs.writeFileSync(path.join(home, 'setup-complete'), `${new Date().toISOString()}\n`);
    // The installed tool is now this one.
    const store = new Store(statePathFor(home, process.env));
    if (fs.existsSync(store.file)) store.mutate((s) => { s.orlim = { ...s.orlim, product: config.version.product }; });
    if (config.report !== null) process.stdout.write(`${JSON.stringify(config.report)}\n`);
    return 0;
  }
  record({});
  process.stderr.write(`orlim (bundled): unknown arguments ${JSON.stringify(args)}\n`);
  return 64;
}

process.exitCode = await main();
