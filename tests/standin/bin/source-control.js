#!/usr/bin/env node
// Entry of the gh and git stand-ins: `source-control.js <gh|git> ...`.
import { resolveHome, statePathFor, appendCall, Store } from '../lib/state.js';
import { sourceControlAnswer } from '../lib/source-control.js';

const [program, ...argv] = process.argv.slice(2);
const home = resolveHome(process.env);
const out = sourceControlAnswer(new Store(statePathFor(home, process.env)).read(), program, argv);
appendCall(home, { at: new Date().toISOString(), app: program, args: argv, context: process.env.ORLIM_CONTEXT ?? null, code: out.code });
process.stdout.write(out.stdout);
process.stderr.write(out.stderr);
process.exitCode = out.code;
