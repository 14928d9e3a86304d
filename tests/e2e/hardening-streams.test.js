// Hostile daemon answers in the real window: an endless line on the Deputy
// chat's held-session stream, and a dispatch job list far over the answer
// limit, on the first read and on a refresh. For each the page keeps answering, the board's and web process's
// memory stay near where they were, the failure shows, and the normal path
// works after it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createHome } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { clickButton, labelled, openView } from "./lib/page-scripts.js";
import { boardPid, describeLiveness, readAheadLimitBytes, sampleLiveness, treeRss } from "./lib/liveness.js";
import { enter, field } from "./lib/operator.js";

const MiB = 1024 * 1024;
const textOf = (selector) => `(document.querySelector(${JSON.stringify(selector)})?.textContent ?? '')`;

describe("hostile daemon answers", () => {
  let home;
  let daemons;
  let board;
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  // Samples the page for 8 s from when the hostile answer starts, waits for its
  // failure to show, and checks the answers, memory and the board's life.
  async function holdsUp(label, before, shown) {
    const result = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: 8000, intervalMs: 250 });
    console.log(describeLiveness(label, before, result));
    await board.waitFor(shown, { timeout: 30000, message: `${label}: the failure shown` });
    assert.deepEqual(result.failures, [], `${label}: the page answers within 3 s at every sample`);
    assert.ok(result.peak.board - before.board < 256, `${label}: the board's memory rises by less than 256 MiB`);
    assert.ok(result.peak.web - before.web < 256, `${label}: the web process's memory rises by less than 256 MiB`);
    assert.ok(boardPid(board.driverPid), `${label}: the board is still running`);
  }

  async function chatReplies(text) {
    await board.waitFor("return !!document.querySelector('textarea[aria-label=\"Message Deputy\"]')", { timeout: 20000, message: "the chat composer" });
    assert.ok(await enter(board, field('textarea[aria-label="Message Deputy"]'), text));
    await board.exec(clickButton("[data-testid=deputy-chat]", "Send"));
    await board.waitFor(
      `return [...document.querySelectorAll('[data-testid=deputy-chat] [data-role=deputy]')].some((e) => e.textContent.includes(${JSON.stringify(`Noted: ${text}`)}))`,
      { timeout: 20000, message: `the deputy's reply to ${text}` },
    );
  }

  test("an endless line on the held session's stream ends the chat's stream with its error, and a chat opened again works", async () => {
    await board.exec(openView("Deputy"));
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'none'", { timeout: 20000, message: "the start form" });
    await board.waitFor(`return !!${labelled("[data-testid=deputy-start-form]", "Project")}?.querySelector('option')`, { timeout: 20000, message: "the projects" });
    await board.exec(`const goal = ${labelled("[data-testid=deputy-start-form]", "Goal")}; goal.id = 'e2e-goal';`);
    assert.ok(await enter(board, field("#e2e-goal"), "Keep main green"));
    await board.exec(clickButton("[data-testid=deputy-start-form]", "Start Deputy"));
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'ready'", { timeout: 20000, message: "the new deputy" });
    await board.exec(clickButton("[data-testid=deputy-chat]", "Open chat"));
    await chatReplies("are you there?");
    const session = home.readState().dispatch.sessions.filter((x) => x.caller === "deputy-chat" && x.state === "live").at(-1);

    const before = treeRss(board.driverPid);
    const sent = daemons.dispatch.endlessSessionLine(session.sessionId);
    await holdsUp(
      "endless session line",
      before,
      `return document.querySelector('[data-testid=deputy-chat] [role=alert]')?.textContent === 'chat stream failed: the event stream was dropped: a line longer than 1 MiB'`,
    );
    const [stream] = await sent;
    console.log(`endless session line: the stand-in sent ${(stream.bytes / MiB).toFixed(1)} MiB before the board hung up`);
    assert.ok(stream.endedByReader && stream.bytes < readAheadLimitBytes, `the board stopped reading early (${stream.bytes} bytes)`);
    await board.screenshot("hostile-endless-session-line");

    await board.exec(clickButton("[data-testid=deputy-chat]", "Try again"));
    await chatReplies("still there?");
  });

  test("a first job list far over the answer limit shows its refusal within seconds, and Retry brings the rows", async () => {
    home.mutateState((s) => {
      s.dispatch.oversizedListBytes = 64 * MiB;
    });
    const asked = Date.now();
    await board.exec(openView("Dispatch"));
    await board.waitFor(`return ${textOf("[data-testid=dispatch-view]")}.includes('the answer is over 4 MiB')`, { timeout: 10000, message: "the refusal" });
    console.log(`oversized first job list: refused after ${Date.now() - asked} ms`);
    home.mutateState((s) => {
      delete s.dispatch.oversizedListBytes;
    });
    await board.exec(clickButton("[data-testid=dispatch-view]", "Retry"));
    await board.waitFor("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr').length > 0", { timeout: 30000, message: "the job rows" });
  });

  test("a job list far over the answer limit shows its error, and the next normal list shows", async () => {
    await board.exec(openView("Dispatch"));
    await board.waitFor("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr').length > 0", { timeout: 30000, message: "the job rows" });
    home.mutateState((s) => {
      s.dispatch.oversizedListBytes = 64 * MiB;
    });
    const before = treeRss(board.driverPid);
    await board.exec(clickButton("[data-testid=dispatch-view]", "Refresh"));
    await holdsUp("oversized job list", before, `return ${textOf("[data-testid=dispatch-view]")}.includes('the answer is over 4 MiB')`);
    await board.screenshot("hostile-oversized-job-list");

    home.mutateState((s) => {
      delete s.dispatch.oversizedListBytes;
    });
    await board.exec(clickButton("[data-testid=dispatch-view]", "Refresh"));
    await board.waitFor(`return !${textOf("[data-testid=dispatch-view]")}.includes('the answer is over 4 MiB')`, { timeout: 20000, message: "the error gone" });
    assert.ok(await board.exec("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr').length > 0"), "the job rows");
  });
});
