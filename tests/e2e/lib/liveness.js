// Whether the window keeps answering while hostile input arrives, and how much
// memory the board's processes hold meanwhile.
import fs from "node:fs";
import path from "node:path";
import { processTree } from "./board.js";

// How much of an endless line the stand-in may write before the board hangs
// up. The web view's network side reads a stream ahead of the page, at
// loopback speed, until the page's cancel reaches it (17–40 MiB seen here); a
// board that kept reading would take gigabytes.
export const readAheadLimitBytes = 256 * 1024 * 1024;

// Resident memory of one process in MiB (0 once it is gone).
export function residentMiB(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// The executable's file name (the board names its main thread, so /proc's
// command name is not it), or the command name when the link cannot be read.
function commandName(pid) {
  try {
    return path.basename(fs.readlinkSync(`/proc/${pid}/exe`));
  } catch {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      return "";
    }
  }
}

// The board's process tree under the WebDriver process (`board.driverPid`):
// every pid with its command name and resident MiB, and the total.
export function treeRss(driverPid) {
  const processes = processTree(driverPid)
    .filter((pid) => pid !== driverPid)
    .map((pid) => ({ pid, name: commandName(pid), mib: residentMiB(pid) }))
    .filter((p) => p.mib > 0);
  const of = (re) => processes.filter((p) => re.test(p.name)).reduce((sum, p) => sum + p.mib, 0);
  return {
    processes,
    total: processes.reduce((sum, p) => sum + p.mib, 0),
    // The board itself and its web content process, the two that hostile input grows.
    board: of(/^orlim-board/),
    web: of(/^WebKitWebProcess$/),
  };
}

// The pid of the board's own process, or undefined once it is gone.
export function boardPid(driverPid) {
  return processTree(driverPid).find((pid) => pid !== driverPid && /^orlim-board/.test(commandName(pid)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const timedOut = Symbol("timed out");
// The promise's value, or `timedOut` once `ms` have passed.
const within = (promise, ms) => Promise.race([promise, sleep(ms).then(() => timedOut)]);

// Runs a small script in the page every `intervalMs` for `durationMs` (or until
// `until()` resolves true) and times each answer; a sample that takes longer
// than `limitMs` or fails counts as not answered. Memory of the tree is sampled
// alongside. Resolves with the answers, the slowest one, the failures and the
// peak resident figures.
export async function sampleLiveness(
  driver,
  { driverPid, durationMs = 10000, intervalMs = 500, limitMs = 3000, until = null } = {},
) {
  const samples = [];
  const failures = [];
  let peak = { board: 0, web: 0, total: 0 };
  const deadline = Date.now() + durationMs;
  for (;;) {
    const started = Date.now();
    let answered = false;
    try {
      answered = (await within(driver.executeScript("return document.readyState"), limitMs)) === "complete";
    } catch (error) {
      failures.push(String(error).slice(0, 200));
    }
    const ms = Date.now() - started;
    samples.push(ms);
    if (!answered || ms > limitMs) failures.push(`no answer within ${limitMs} ms (took ${ms} ms)`);
    if (driverPid !== undefined) {
      const rss = treeRss(driverPid);
      peak = {
        board: Math.max(peak.board, rss.board),
        web: Math.max(peak.web, rss.web),
        total: Math.max(peak.total, rss.total),
      };
    }
    // A page that stopped answering must not hold the sampler either.
    if (until && (await within(until(), limitMs).catch(() => false)) === true) break;
    if (Date.now() >= deadline) break;
    await sleep(Math.max(0, intervalMs - (Date.now() - started)));
  }
  return { samples, slowest: Math.max(...samples), failures, peak };
}

// Rounds a liveness result into one line for a test's log.
export function describeLiveness(label, before, result) {
  const rise = (k) => (result.peak[k] - before[k]).toFixed(0);
  return (
    `${label}: ${result.samples.length} samples, slowest answer ${result.slowest} ms, ` +
    `board ${before.board.toFixed(0)} -> peak ${result.peak.board.toFixed(0)} MiB (+${rise("board")}), ` +
    `web ${before.web.toFixed(0)} -> peak ${result.peak.web.toFixed(0)} MiB (+${rise("web")})`
  );
}
