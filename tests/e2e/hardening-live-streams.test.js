// Hostile live streams and a silent daemon in the real window: an endless
// line on the messaging and Dispatch streams, a refused or dropped stream said
// in words, and a job list that is never answered. For each the page answers
// within 3 s at every sample, the board and its web process grow by less than
// 512 MiB, and the normal path works within 15 s after it stops. The worker
// stream's share is hardening-worker-streams.test.js.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { boardOnNewHome, closeBoardOnHome } from "./lib/standin-board.js";
import { clickButton, openView } from "./lib/page-scripts.js";
import { describeLiveness, sampleLiveness, treeRss } from "./lib/liveness.js";
import { droppedByTheBoard, holdsUp, HOSTILE_MS, row, RUNNING, textOf } from "./lib/hostile-streams.js";

const MiB = 1024 * 1024;
const liveIndicator = "return document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'";

describe("hostile live streams", () => {
  let home, daemons, board;
  before(async () => ({ home, daemons, board } = await boardOnNewHome()));
  after(() => closeBoardOnHome({ board, daemons, home }));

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
    const sent = await holdsUp(board, "messaging, endless line", () => daemons.messaging.hostileEvents("endless-line", { durationMs: HOSTILE_MS }), {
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
    const sent = await holdsUp(board, "dispatch live refresh, endless line", () => daemons.dispatch.hostileEvents("endless-line", { durationMs: HOSTILE_MS }), {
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
});
