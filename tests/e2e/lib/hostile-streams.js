// What the hostile live-stream files share: the hostile input's length, the
// check that the page holds up through it, and the running job's worker feed.
import assert from "node:assert/strict";
import { WORLD } from "../../standin/harness.js";
import { openView } from "./page-scripts.js";
import { boardPid, describeLiveness, readAheadLimitBytes, sampleLiveness, treeRss } from "./liveness.js";

export const HOSTILE_MS = 20000;
export const RUNNING = WORLD.jobs.running;
export const row = (id) => `document.querySelector('tr[data-job-id="${id}"]')`;
export const textOf = (selector) => `(document.querySelector(${JSON.stringify(selector)})?.textContent ?? '')`;

// Runs the hostile input, sampling the page from its start until it ends,
// then waits for `recovered` (made true by `mend`, when given) and checks
// the answers, the memory and the board's life.
export async function holdsUp(board, label, start, options) {
  const { mend = async () => {}, durationMs = HOSTILE_MS } = options;
  const before = treeRss(board.driverPid);
  const done = start();
  const during = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs, intervalMs: 500 });
  const sent = await done;
  const stopped = Date.now();
  await mend();
  // Read after the mend, which may name what to wait for.
  await board.waitFor(options.recovered, { timeout: 15000, message: `${label}: the normal path within 15 s of the stop` });
  const recoveryMs = Date.now() - stopped;
  const settled = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: 1000, intervalMs: 500 });
  const peak = {
    board: Math.max(during.peak.board, settled.peak.board),
    web: Math.max(during.peak.web, settled.peak.web),
  };
  console.log(`[figure] ${describeLiveness(label, before, { ...during, peak: { ...during.peak, ...peak } })}, normal again ${recoveryMs} ms after the stop`);
  assert.deepEqual([...during.failures, ...settled.failures], [], `${label}: the page answers within 3 s at every sample`);
  assert.ok(peak.board - before.board < 512, `${label}: the board's memory rises by less than 512 MiB`);
  assert.ok(peak.web - before.web < 512, `${label}: the web process's memory rises by less than 512 MiB`);
  assert.ok(boardPid(board.driverPid), `${label}: the board is still running`);
  return sent;
}

// Each connection of an endless line was hung up by the board, not by the
// stand-in at the end. The board opens one at a time, so only the last can be
// cut by the end of the hostile input: opened late on starved cores, the board
// may not have read past the limit on it yet.
export function droppedByTheBoard(sent) {
  assert.ok(sent.length > 0, "the stream was opened during the hostile input");
  assert.ok(sent.some((stat) => stat.endedByReader), "the board dropped the stream during the hostile input");
  sent.forEach((stat, i) => {
    if (i < sent.length - 1) assert.ok(stat.endedByReader, `connection ${i + 1} of ${sent.length} was dropped by the board`);
    assert.ok(stat.bytes < readAheadLimitBytes, `each connection was dropped soon after the line passed 1 MiB (${stat.bytes} bytes)`);
  });
}

// The running job's detail, and a worker event that shows in its feed once the stream is normal.
export async function openRunningJob(board) {
  await board.exec(openView("Dispatch"));
  await board.waitFor(`return !!${row(RUNNING)}`, { timeout: 30000, message: "the running job's row" });
  await board.exec(`${row(RUNNING)}.click()`);
  await board.waitFor(`return ${textOf("[aria-label='Job detail']")}.includes('worker feed')`, { timeout: 20000, message: "the job detail" });
}
let line = 0;
export function workerLineShows(daemons) {
  line += 1;
  const text = `worker line after the hostile stream ${line}`;
  return {
    mend: async () => {
      // Sent again until the feed shows it: the stream may still be waiting to reconnect.
      const send = () => daemons.dispatch.driveJob(RUNNING, [{ worker: { type: "log", line: text } }]).catch(() => {});
      await send();
      const timer = setInterval(send, 3000);
      setTimeout(() => clearInterval(timer), 15000).unref();
    },
    recovered: `return ${textOf("[data-testid=worker-feed]")}.includes(${JSON.stringify(text)})`,
  };
}

