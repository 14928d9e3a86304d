// Runs test files with node's runner, one process per file, a few at a time,
// the longest first: the files `durations.json` beside them does not name yet
// (new ones) first, then the rest by their recorded seconds. A file held by
// --after starts once its marker exists, the others running meanwhile. Each
// file's output is printed whole when it ends; the end prints the totals (as
// node's TAP summary, "# tests N" and so on), the files that failed and the
// ten slowest.
//
// Usage: node run-files.js DIR [--concurrency N] [--after FILE=MARKER]... [--summary FILE] [--failures FILE] [--record] [FILE...]
//   FILE...              run only these files of DIR (names or paths)
//   --after FILE=MARKER  start FILE only once the path MARKER exists
//   --summary FILE       also write the slowest ten to FILE
//   --failures FILE      also write each failed test's name and error to FILE
//   --record             write every file's measured seconds to DIR/durations.json
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const args = process.argv.slice(2);
let concurrency = 2;
let summaryFile = null;
let failuresFile = null;
let record = false;
const positional = [];
const after = new Map();
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--concurrency") concurrency = Number(args[++i]);
  else if (args[i] === "--after") {
    const [file, marker] = args[++i].split(/=(.*)/s);
    after.set(file, marker);
  }
  else if (args[i] === "--summary") summaryFile = args[++i];
  else if (args[i] === "--failures") failuresFile = args[++i];
  else if (args[i] === "--record") record = true;
  else positional.push(args[i]);
}
const [dirArg, ...only] = positional;
if (!dirArg || !(concurrency >= 1)) {
  console.error("usage: node run-files.js DIR [--concurrency N] [--after FILE=MARKER]... [--summary FILE] [--failures FILE] [--record] [FILE...]");
  process.exit(64);
}
const dir = path.resolve(dirArg);
const tableFile = path.join(dir, "durations.json");
const table = fs.existsSync(tableFile) ? JSON.parse(fs.readFileSync(tableFile, "utf8")) : {};

let files = fs.readdirSync(dir).filter((f) => f.endsWith(".test.js"));
if (only.length > 0) {
  const wanted = new Set(only.map((f) => path.basename(f)));
  files = files.filter((f) => wanted.has(f));
  for (const f of wanted) if (!files.includes(f)) console.error(`no test file ${f} in ${dir}`);
}
// Unknown files may be long: they start with the longest known ones.
files.sort((a, b) => (table[b] ?? Infinity) - (table[a] ?? Infinity) || a.localeCompare(b));

const totals = new Map();
const failed = [];
const failures = [];
const took = {};

// The failed tests of a file's TAP output, innermost first as node prints
// them, each with the start of its error (a block error's first three lines).
function failedTests(tap) {
  const found = [];
  const lines = tap.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const m = /^(\s*)not ok \d+ - (.*)$/.exec(lines[i]);
    if (!m) continue;
    let error = "";
    for (let j = i + 1; j < lines.length && /^\s/.test(lines[j]) && !/^\s*(not )?ok \d+ /.test(lines[j]); j++) {
      const e = /^(\s*)error: (.*)$/.exec(lines[j]);
      if (!e) continue;
      error = e[2].replace(/^['"]|['"]$/g, "");
      if (/^[|>]-?$/.test(error)) {
        // A block: its first few lines that say something.
        const block = [];
        for (let k = j + 1; k < lines.length && (lines[k].startsWith(`${e[1]}  `) || lines[k].trim() === ""); k++) {
          if (lines[k].trim() !== "") block.push(lines[k].trim());
          if (block.length === 3) break;
        }
        error = block.join(" ");
      }
      break;
    }
    found.push({ name: m[2], error: error.slice(0, 300) });
  }
  return found;
}

function runFile(file) {
  return new Promise((resolve) => {
    const started = Date.now();
    console.log(`# started ${file} at +${((started - begun) / 1000).toFixed(0)}s`);
    const child = spawn(process.execPath, ["--test", "--test-reporter=tap", "--test-force-exit", path.join(dir, file)], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    const chunks = [];
    child.stdout.on("data", (c) => chunks.push(c));
    child.stderr.on("data", (c) => chunks.push(c));
    child.once("close", (code, signal) => {
      const seconds = (Date.now() - started) / 1000;
      took[file] = Math.round(seconds);
      const out = Buffer.concat(chunks).toString("utf8");
      const counted = {};
      for (const [, key, n] of out.matchAll(/^# (tests|suites|pass|fail|cancelled|skipped|todo) (\d+)$/gm)) counted[key] = Number(n);
      for (const [key, n] of Object.entries(counted)) totals.set(key, (totals.get(key) ?? 0) + n);
      const ok = code === 0 && (counted.tests ?? 0) > 0;
      if (!ok) {
        failed.push(file);
        const tests = failedTests(out);
        if (tests.length === 0) failures.push(`${file}: ${code !== 0 ? `exit ${signal ?? code}` : "no test ran"}`);
        for (const t of tests) failures.push(`${file}: ${t.name}${t.error ? ` — ${t.error}` : ""}`);
      }
      const why = code !== 0 ? `exit ${signal ?? code}` : "no test ran";
      console.log(`# ---- ${file}: ${seconds.toFixed(0)}s${ok ? "" : `, FAILED (${why})`}`);
      process.stdout.write(out.endsWith("\n") || out === "" ? out : `${out}\n`);
      resolve();
    });
  });
}

// The first queued file free to start, waiting while every one left is held.
const queue = [...files];
const ready = (file) => !after.has(file) || fs.existsSync(after.get(file));
async function next() {
  for (;;) {
    const i = queue.findIndex(ready);
    if (i >= 0) return queue.splice(i, 1)[0];
    if (queue.length === 0) return null;
    await new Promise((r) => setTimeout(r, 1000));
  }
}
const begun = Date.now();
await Promise.all(
  Array.from({ length: Math.min(concurrency, queue.length) }, async () => {
    for (let file = await next(); file !== null; file = await next()) await runFile(file);
  }),
);

console.log(`# ${files.length} files, ${concurrency} at a time, in ${((Date.now() - begun) / 1000).toFixed(0)}s`);
for (const key of ["tests", "suites", "pass", "fail", "cancelled", "skipped", "todo"]) console.log(`# ${key} ${totals.get(key) ?? 0}`);
if (failed.length > 0) console.log(`# failed files: ${failed.join(" ")}`);
const slowest = Object.entries(took)
  .sort((a, b) => b[1] - a[1])
  .slice(0, 10)
  .map(([file, s]) => `${String(Math.floor(s / 60)).padStart(4)}m${String(s % 60).padStart(2, "0")}s  ${file}`);
console.log(`# slowest files:\n${slowest.map((l) => `#   ${l}`).join("\n")}`);
if (summaryFile) fs.writeFileSync(summaryFile, `${slowest.join("\n")}\n`);
if (failuresFile) fs.writeFileSync(failuresFile, failures.length > 0 ? `${failures.join("\n")}\n` : "");
if (failures.length > 0) console.log(`# failed tests:\n${failures.map((l) => `#   ${l}`).join("\n")}`);
if (record) {
  const merged = Object.fromEntries(Object.entries({ ...table, ...took }).sort(([a], [b]) => a.localeCompare(b)));
  fs.writeFileSync(tableFile, `${JSON.stringify(merged, null, 2)}${os.EOL}`);
}
process.exit(failed.length > 0 || files.length === 0 ? 1 : 0);
