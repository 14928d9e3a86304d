// Hostile live streams and a silent daemon in the real window: an endless
// line on each live stream, a 4 MiB line, a flood of worker events, a burst of
// new messages, and a job list that is never answered. For each the page
// answers within 3 s at every sample, the board and its web process grow by
// less than 512 MiB, and the normal path works within 15 s after it stops.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { clickButton, openView } from "./lib/page-scripts.js";
import { boardPid, describeLiveness, readAheadLimitBytes, sampleLiveness, treeRss } from "./lib/liveness.js";

const MiB = 1024 * 1024;
const HOSTILE_MS = 20000;
const RUNNING = WORLD.jobs.running;
const row = (id) => `document.querySelector('tr[data-job-id="${id}"]')`;
const textOf = (selector) => `(document.querySelector(${JSON.stringify(selector)})?.textContent ?? '')`;
const liveIndicator = "return document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'";

describe("hostile live streams", () => {
  let home;
  let daemons;
  let board;
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  // Runs the hostile input, sampling the page from its start until it ends,
  // then waits for `recovered` (made true by `mend`, when given) and checks
  // the answers, the memory and the board's life.
  async function holdsUp(label, start, options) {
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

  // Each connection of an endless line was hung up by the board, not by the stand-in at the end.
  function droppedByTheBoard(sent) {
    assert.ok(sent.length > 0, "the stream was opened during the hostile input");
    for (const stat of sent) {
      assert.ok(stat.endedByReader, "each connection was dropped by the board");
      assert.ok(stat.bytes < readAheadLimitBytes, `each connection was dropped soon after the line passed 1 MiB (${stat.bytes} bytes)`);
    }
  }

  const unread = () => board.exec("return Number(document.querySelector('[data-testid=notification-bell]')?.dataset.unread ?? 'NaN')");
  let counted = 0;
  // A message sent after the hostile input: counted by the bell.
  async function messageCounted() {
    const before = await unread();
    counted += 1;
    daemons.messaging.injectMessage({ title: `after the hostile stream ${counted}`, kind: "info", status: "pending", target: { kind: "user" } });
    return `return Number(document.querySelector('[data-testid=notification-bell]')?.dataset.unread ?? 'NaN') > ${before}`;
  }

  test("an endless line on the messaging stream", async () => {
    await board.waitFor("return !!document.querySelector('[data-testid=notification-bell]')", { timeout: 30000, message: "the bell" });
    let recovered = "return false";
    const sent = await holdsUp("messaging, endless line", () => daemons.messaging.hostileEvents("endless-line", { durationMs: HOSTILE_MS }), {
      mend: async () => {
        recovered = await messageCounted();
      },
      get recovered() {
        return recovered;
      },
    });
    const bytes = sent.map((s) => s.bytes);
    console.log(`[figure] messaging, endless line: ${sent.length} connections, at most ${(Math.max(...bytes) / MiB).toFixed(1)} MiB read from one`);
    droppedByTheBoard(sent);
  });

  test("an endless line on the Dispatch live refresh stream", async () => {
    await board.exec(openView("Dispatch"));
    await board.waitFor(`return !!${row(RUNNING)}`, { timeout: 30000, message: "the job rows" });
    await board.waitFor(liveIndicator, { timeout: 30000, message: "live" });
    const sent = await holdsUp("dispatch live refresh, endless line", () => daemons.dispatch.hostileEvents("endless-line", { durationMs: HOSTILE_MS }), {
      recovered: liveIndicator,
    });
    droppedByTheBoard(sent);
  });

  // The indicator's note and its tooltip, read together.
  const reasonShows = (testId, text) =>
    `return document.querySelector('[data-testid=${testId}-reason]')?.textContent === ${JSON.stringify(text)} && document.querySelector('[data-testid=${testId}]')?.getAttribute('title') === ${JSON.stringify(text)}`;

  // Each mode lasts past the 3 s reconnect that follows the stand-in closing the open stream.
  for (const [label, view, testId, daemon, mode, text] of [
    ["a line over 1 MiB on the Dispatch stream", "Dispatch", "dispatch-live", "dispatch", { mode: "long-line" }, "the event stream was dropped: a line longer than 1 MiB"],
    ["the messaging stream refused with HTTP 401", "Messaging", "messaging-live", "messaging", { mode: "refuse", status: 401 }, "the messaging daemon refused the event stream (HTTP 401)"],
    ["the Sequence view's stream refused with HTTP 503", "Sequence", "sequence-live", "dispatch", { mode: "refuse", status: 503 }, "the dispatch daemon refused the event stream (HTTP 503)"],
  ]) {
    test(`${label}: the view says why it is not live, in words`, async () => {
      await board.exec(openView(view));
      await board.waitFor(`return document.querySelector('[data-testid=${testId}]')?.textContent === 'live'`, { timeout: 30000, message: "live" });
      const done = daemons[daemon].hostileEvents(mode.mode, { durationMs: 6000, ...(mode.status ? { status: mode.status } : {}) });
      await board.waitFor(reasonShows(testId, text), { timeout: 15000, message: `the reason: ${text}` });
      await board.screenshot(`${testId}-reason`);
      await done;
      await board.waitFor(`return document.querySelector('[data-testid=${testId}]')?.textContent === 'live' && !document.querySelector('[data-testid=${testId}-reason]')`, {
        timeout: 20000,
        message: "live again, without the note",
      });
    });
  }

  // The running job's detail, and a worker event that shows in its feed once the stream is normal.
  async function openRunningJob() {
    await board.exec(openView("Dispatch"));
    await board.waitFor(`return !!${row(RUNNING)}`, { timeout: 30000, message: "the running job's row" });
    await board.exec(`${row(RUNNING)}.click()`);
    await board.waitFor(`return ${textOf("[aria-label='Job detail']")}.includes('worker feed')`, { timeout: 20000, message: "the job detail" });
  }
  let line = 0;
  function workerLineShows() {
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

  test("an endless line on a running job's worker stream", async () => {
    await openRunningJob();
    await holdsUp("worker stream, endless line", () => daemons.dispatch.hostileEvents("endless-line", { durationMs: HOSTILE_MS, jobId: RUNNING }), workerLineShows());
  });

  test("a 4 MiB line, ended, then the connection closed, on the worker stream", async () => {
    await openRunningJob();
    await holdsUp("worker stream, 4 MiB line", () => daemons.dispatch.hostileEvents("long-line", { durationMs: HOSTILE_MS, jobId: RUNNING }), workerLineShows());
  });

  test("100,000 small worker events a second for 20 s", async () => {
    await openRunningJob();
    const sent = await holdsUp("worker stream, flood", () => daemons.dispatch.hostileEvents("flood", { durationMs: HOSTILE_MS, jobId: RUNNING, perSecond: 100000 }), workerLineShows());
    const events = sent.reduce((sum, s) => sum + s.events, 0);
    console.log(`[figure] worker stream, flood: ${events} events sent over ${sent.length} connections`);
    const held = await board.exec(`return document.querySelectorAll('[data-testid=worker-feed] li, [data-testid=worker-feed] [role=listitem]').length`);
    console.log(`[figure] worker stream, flood: the feed holds ${held} drawn rows`);
    assert.ok(await board.exec("return !!document.querySelector('[data-testid=worker-feed-held]')"), "the feed says it holds only the newest events");
  });

  test("a job list the dispatch daemon takes and never answers", async () => {
    await board.exec(openView("Dispatch"));
    await board.waitFor(`return !!${row(RUNNING)}`, { timeout: 30000, message: "the job rows" });
    await board.waitFor(liveIndicator, { timeout: 30000, message: "live" });
    const before = treeRss(board.driverPid);
    home.mutateState((s) => {
      s.dispatch.listHangs = true;
    });
    await board.exec(clickButton("[data-testid=dispatch-view]", "Refresh"));
    const during = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: 13000, intervalMs: 500 });
    console.log(`[figure] ${describeLiveness("dispatch, a job list never answered", before, during)}`);
    assert.deepEqual(during.failures, [], "the page answers within 3 s at every sample");
    // The note is due 10 s after the click; on starved cores its render can come late.
    await board.waitFor(`return ${textOf("[data-testid=dispatch-view]")}.includes('the dispatch daemon did not answer within 10 s')`, { timeout: 15000, message: "the note of the silent daemon" });
    assert.ok(await board.exec(`return !!${row(RUNNING)}`), "the last good list stays");
    assert.equal(await board.exec("return document.querySelector('[data-testid=dispatch-live]')?.textContent"), "offline", "not shown as live");
    await board.screenshot("hostile-silent-job-list");
    home.mutateState((s) => {
      delete s.dispatch.listHangs;
    });
    const stopped = Date.now();
    await board.waitFor(`return !${textOf("[data-testid=dispatch-view]")}.includes('did not answer within') && document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'`, {
      timeout: 15000,
      message: "the list read again and live within 15 s",
    });
    console.log(`[figure] dispatch, a job list never answered: normal again ${Date.now() - stopped} ms after the daemon answered again`);
  });
  // Last: the board goes on marking the burst's messages, a few at a time, until it closes.
  test("10,000 distinct new messages in a burst: one mark-delivered per id, a few at a time, and a later message handled within seconds", async (t) => {
    const runsBefore = home.calls().filter((c) => c.app === "messaging" && c.args[0] === "mark-delivered").length;
    // Each stand-in run rewrites a state of 10,000 messages, far more than the real
    // program does: on two cores a run every few milliseconds would starve the page
    // the samples measure, so during the burst the runs take only the time the board leaves.
    home.programPriority(10);
    t.after(() => home.programPriority(0));
    let late = null;
    let ids = [];
    await holdsUp(
      "messaging, burst of 10,000",
      async () => {
        ids = daemons.messaging.injectBurst(10000);
        await new Promise((r) => setTimeout(r, HOSTILE_MS));
        return ids;
      },
      {
        mend: async () => {
          home.programPriority(0);
          late = daemons.messaging.injectMessage({ title: "after the burst", kind: "info", status: "pending", target: { kind: "user" } });
        },
        get recovered() {
          return "return true";
        },
      },
    );
    const started = Date.now();
    while (home.readState().messages.find((m) => m.id === late.id)?.status !== "delivered") {
      // A liveness bound for a loaded two-core machine; the time itself is the figure below.
      assert.ok(Date.now() - started < 30000, "the message after the burst is marked delivered within 30 s");
      await new Promise((r) => setTimeout(r, 250));
    }
    console.log(`[figure] messaging, burst of 10,000: the message after it marked delivered ${Date.now() - started} ms after it was sent`);
    const runs = home.calls().filter((c) => c.app === "messaging" && c.args[0] === "mark-delivered").slice(runsBefore);
    const marked = runs.map((c) => c.args[1]);
    console.log(`[figure] messaging, burst of 10,000: ${runs.length} mark-delivered runs in ${((Date.now() - started) / 1000 + HOSTILE_MS / 1000).toFixed(0)} s`);
    assert.equal(new Set(marked).size, marked.length, "no message is marked twice");
    assert.ok(marked.every((id) => id === late.id || ids.includes(id)), "only the new messages are marked");
  });
});
