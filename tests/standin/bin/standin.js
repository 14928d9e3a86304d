#!/usr/bin/env node
// Entry of every stand-in program: `standin.js <app> <command> ...`, or run
// through a link named after the app (`orlim-<app>`, `<app>`, `orlim`).
import path from 'node:path';
import { APPS, finishProcess, runProgram } from '../lib/cli.js';

function appFromName(file) {
  const base = path.basename(file ?? '').replace(/\.(c|m)?js$/, '');
  if (base === 'orlim') return 'orlim';
  const bare = base.startsWith('orlim-') ? base.slice('orlim-'.length) : base;
  return APPS.includes(bare) ? bare : null;
}

let argv = process.argv.slice(2);
let app = appFromName(process.argv[1]);
if (!app) {
  app = argv[0];
  argv = argv.slice(1);
}
if (!app) {
  process.stderr.write(`usage: standin.js <app> <command> [options]\napps: ${APPS.join(', ')}\n`);
  process.exitCode = 64;
} else {
  finishProcess(runProgram(app, argv));
}
