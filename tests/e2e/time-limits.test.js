// A read that has not answered is said before its limit ends it: 10 s after
// it started, beside the last good data (or over the loading line of a first
// read), in the words "<program> <command> has not answered for 10 s". When
// the hung read fails at its limit and the read owed behind it answers at
// once, the failure stays said. Program runs are held to 20 s here.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createHome, WORLD } from "../standin/harness.js";
import { CONSOLES } from "../standin/lib/world/consoles.js";
import { MEMORY } from "../standin/lib/world/memory.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { openView } from "./lib/page-scripts.js";

const limitMs = 20000;
const slowText = (label) => `${label} has not answered for 10 s`;
const viewOf = (testId) => `document.querySelector('[data-testid=${testId}]')`;
const textOf = (testId) => `(${viewOf(testId)}?.textContent ?? '')`;
const refresh = (testId) => `[...${viewOf(testId)}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Refresh').click()`;
const header = "document.querySelector('[data-testid=foreman-status-text]')";
// Each read hangs far past the limit, and only the first run does.
const slowOnce = { delayMs: 120000, once: true };

describe("reads that do not answer", () => {
  let home;
  let daemons;
  let board;
  before(async () => {
    home = await createHome({ seed: true });
    home.env.ORLIM_BOARD_TEST_PROGRAM_TIME_LIMIT_MS = String(limitMs);
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  async function show(label, ready) {
    await board.exec(openView(label));
    await board.waitFor(`return ${ready}`, { timeout: 60000, message: `the ${label} view` });
  }

  test("the header's check, Dispatch's stats, the Scheduler list's first read, the Ideas list after half a report and the Memory queue say so after 10 s", async () => {
    await show("Dispatch", `!!${viewOf("dispatch-view")}?.querySelector('tr[data-job-id="${WORLD.jobs.running}"]')`);
    await show("Ideas", `!!${viewOf("ideas-view")}?.querySelector('[data-idea-id]')`);
    await show("Memory", `!!${viewOf("memory-view")}?.querySelector('tr[data-memory-id="${MEMORY.queued}"]')`);

    home.setFault("dispatch stats", slowOnce);
    home.setFault("scheduler list", slowOnce);
    home.hang("ideas list", { halfReport: true });
    home.hang("memory queue");
    // Never read before: its first read.
    await board.exec(openView("Scheduler"));
    const started = Date.now();
    for (const [label, testId] of [["Dispatch", "dispatch-view"], ["Ideas", "ideas-view"], ["Memory", "memory-view"]]) {
      await board.exec(openView(label));
      await board.exec(refresh(testId));
    }
    await board.exec(openView("Scheduler"));
    await board.waitFor(`return ${textOf("scheduler-view")}.includes(${JSON.stringify(slowText("orlim-scheduler list"))})`, {
      timeout: 20000,
      message: "the Scheduler's first read said slow",
    });
    const firstReadMs = Date.now() - started;
    assert.ok(!(await board.exec(`return !!${viewOf("scheduler-view")}.querySelector('tr[data-schedule-id]')`)), "no list yet: the note stands over the loading line");
    await board.screenshot("time-limits-first-read");

    // Each view shown again waits for its read out, and says what it waits for.
    for (const [label, testId, program] of [
      ["Dispatch", "dispatch-view", "orlim-dispatch stats"],
      ["Ideas", "ideas-view", "orlim-ideas list"],
      ["Memory", "memory-view", "orlim-memory queue"],
    ]) {
      await board.exec(openView(label));
      // Its read started when its Refresh was pressed; on starved cores the program may have started later.
      await board.waitFor(`return ${textOf(testId)}.includes(${JSON.stringify(slowText(program))})`, { timeout: 20000, message: `${label} said slow` });
    }
    assert.ok(await board.exec(`return !!${viewOf("memory-view")}.querySelector('tr[data-memory-id="${MEMORY.queued}"]')`), "the last good queue stays beside the note");
    await board.screenshot("time-limits-memory");
    // The header checks every 15 s; its check says so 10 s into it, until its limit ends it.
    // Its fault is set only now: the views above may take longer than that window on starved cores.
    home.setFault("foreman check", slowOnce);
    await board.waitFor(`return ${header}?.textContent === ${JSON.stringify(slowText("orlim-foreman check"))}`, { timeout: 45000, message: "the header's check said slow" });
    assert.match(await board.exec(`return ${header}.title`), /^orlim-foreman check has not answered for 10 s\n/);
    console.log(`# the Scheduler's first read said slow ${firstReadMs} ms after it started`);
    assert.ok(firstReadMs >= 10000 && firstReadMs < limitMs, `said within the limit (${firstReadMs} ms)`);
    home.release("ideas list");
    home.release("memory queue");
  });

  test("a hung Scheduler list that fails at its limit while Refresh is pressed: the read owed behind it answers at once and the failure stays said", async () => {
    await board.exec(openView("Scheduler"));
    // The first read failed at its limit; Retry reads the list.
    const nightly = `${viewOf("scheduler-view")}?.querySelector('tr[data-schedule-id="${CONSOLES.schedules.nightly}"]')`;
    await board.waitFor(`return !!${nightly} || ${textOf("scheduler-view")}.includes('did not answer within 20 s')`, { timeout: 30000, message: "the first read's end" });
    if (!(await board.exec(`return !!${nightly}`))) await board.exec(`[...${viewOf("scheduler-view")}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Retry').click()`);
    await board.waitFor(`return !!${nightly}`, { timeout: 30000, message: "the schedules" });

    home.setFault("scheduler list", slowOnce);
    await board.exec(refresh("scheduler-view"));
    const hungAt = Date.now();
    home.mutateState((s) => {
      s.scheduler.schedules.find((x) => x.id === CONSOLES.schedules.nightly).label = "nightly review, read after the hang";
    });
    await board.waitFor(`return ${textOf("scheduler-view")}.includes(${JSON.stringify(slowText("orlim-scheduler list"))})`, { timeout: 20000, message: "said slow" });
    const saidAt = Date.now() - hungAt;
    // Pressed again, as an operator would: a read owed behind the hung one.
    await board.exec(refresh("scheduler-view"));
    const failure = "orlim-scheduler list did not answer within 20 s";
    await board.waitFor(`return ${textOf("scheduler-view")}.includes('nightly review, read after the hang')`, { timeout: 30000, message: "the owed read's answer" });
    assert.ok(await board.exec(`return ${textOf("scheduler-view")}.includes(${JSON.stringify(failure)})`), "the failure is said beside the owed read's answer");
    await new Promise((r) => setTimeout(r, 3000));
    assert.ok(await board.exec(`return ${textOf("scheduler-view")}.includes(${JSON.stringify(failure)})`), "and stays said");
    await board.screenshot("time-limits-failed-then-answered");
    // The next read clears it.
    await board.exec(refresh("scheduler-view"));
    await board.waitFor(`return !${textOf("scheduler-view")}.includes(${JSON.stringify(failure)})`, { timeout: 20000, message: "the next read clears the note" });
    console.log(`# the hung list said slow after ${saidAt} ms`);
    assert.ok(saidAt >= 9000 && saidAt < limitMs, `said within the limit (${saidAt} ms)`);
  });
});
