// The scheduler view on the real executable against the stand-in.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { CONSOLES } from "../standin/lib/world/consoles.js";
import { enter } from "./lib/operator.js";

const S = CONSOLES.schedules;
const view = "document.querySelector('[data-testid=scheduler-view]')";
const viewText = `(${view}?.textContent ?? '')`;
const clickButton = (label, scope = view) =>
  `[...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === '${label}').click()`;
const inView = (selector) => `${view}.querySelector(${JSON.stringify(selector)})`;

describe("scheduler view", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
    await board.exec("document.querySelector('button[aria-label=Scheduler]').click()");
    await board.waitFor(`return !!${view}?.querySelector('tr[data-schedule-id="${S.nightly}"]')`, { timeout: 90000, message: "the schedules" });
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("lists the stand-in's schedules, and a schedule's detail shows its fires", async () => {
    const ids = await board.exec(`return [...${view}.querySelectorAll('tr[data-schedule-id]')].map((r) => r.dataset.scheduleId)`);
    assert.deepEqual([...ids].sort(), Object.values(S).sort());
    await board.exec(`${view}.querySelector('tr[data-schedule-id="${S.nightly}"]').click()`);
    await board.waitFor(`return ${viewText}.includes('skipped-overlap')`, { timeout: 60000, message: "the run history" });
    assert.match(await board.exec(`return ${viewText}`), /0 2 \* \* \* \(Europe\/Oslo\)/);
    // The fire whose job the daemon no longer knows reads enqueued without an arrow; the other follows its job.
    await board.waitFor(`return ${viewText}.includes('→ error')`, { timeout: 60000, message: "the live status of a fired job" });
    await board.screenshot("scheduler");
  });

  test("a created schedule appears in the list", async () => {
    await board.exec(clickButton("New schedule"));
    await board.waitFor(`return !!${view}.querySelector('#sched-prompt')`, { message: "the create form" });
    assert.ok(await enter(board, inView("#sched-name"), "link check"));
    assert.ok(await enter(board, inView("#sched-prompt"), "Check every link in the docs."));
    assert.ok(await enter(board, inView("input[aria-label=Interval]"), "1500ms"));
    await board.exec(clickButton("Create schedule"));
    // Sent as typed; the scheduler's own refusal stands in the form.
    await board.waitFor(`return ${viewText}.includes('--every takes whole numbers')`, { timeout: 30000, message: "the interval refused by the scheduler" });
    assert.ok(await enter(board, inView("input[aria-label=Interval]"), "1h 30m"));
    await board.exec(clickButton("Create schedule"));
    await board.waitFor(`return [...${view}.querySelectorAll('tbody tr')].some((r) => r.textContent.includes('link check'))`, {
      timeout: 60000,
      message: "the new schedule in the list",
    });
    const made = home.readState().scheduler.schedules.find((s) => s.name === "link check");
    assert.equal(made.intervalMs, 5_400_000);
    assert.equal(made.payload.payload.prompt, "Check every link in the docs.");
    const call = home.calls().find((c) => c.app === "scheduler" && c.args[0] === "schedule");
    assert.ok(call.args.includes("--file"), "the worker payload travels in a file");
  });

  test("a failed refresh keeps the list and the open detail under a note; a failed history tick keeps the fires", async () => {
    await board.exec(`${view}.querySelector('tr[data-schedule-id="${S.nightly}"]').click()`);
    await board.waitFor(`return ${viewText}.includes('skipped-overlap')`, { timeout: 60000, message: "the run history" });
    home.setFault("scheduler list", { code: 2, stderr: "scheduler database is locked" });
    home.setFault("scheduler history", { code: 2, stderr: "scheduler history is locked" });
    try {
      await board.exec(clickButton("Refresh"));
      await board.waitFor(`return ${viewText}.includes('scheduler list refresh failed, showing the last good list: scheduler list failed (exit 2): scheduler database is locked')`, {
        timeout: 60000,
        message: "the list's note",
      });
      // The history reads again every 7 s.
      await board.waitFor(`return ${viewText}.includes('history refresh failed, showing the last good read')`, { timeout: 30000, message: "the history's note" });
      assert.equal(await board.exec(`return !!${view}.querySelector('tr[data-schedule-id="${S.nightly}"]')`), true, "the list stays");
      assert.match(await board.exec(`return ${viewText}`), /skipped-overlap/, "the fires stay");
      await board.driver.manage().window().setRect({ width: 1280, height: 800 });
      await board.screenshot("scheduler-refresh-failed-1280");
    } finally {
      home.setFault("scheduler list", null);
      home.setFault("scheduler history", null);
    }
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return !${viewText}.includes('scheduler list refresh failed')`, { timeout: 60000, message: "the next good read clears the note" });
  });

  test("axe-core finds nothing serious in the list with a schedule open", async () => {
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return !!${view}.querySelector('tr[data-schedule-id="${S.nightly}"]')`, { timeout: 60000, message: "the schedules again" });
    await board.exec(`${view}.querySelector('tr[data-schedule-id="${S.nightly}"]').click()`);
    await board.waitFor(`return ${viewText}.includes('run history')`, { timeout: 60000, message: "the schedule detail" });
    assert.deepEqual(await seriousFindings(board, "[data-testid=scheduler-view]"), []);
  });
});
