// The dispatch view on the real executable against the stand-in, over a queue of 5,000 jobs.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { seriousFindings } from "./lib/axe.js";
import { createHome, startDaemons, WORLD } from "../standin/harness.js";
import { makeJob, setJobStatus } from "../standin/lib/jobs.js";
import { seedManyJobs } from "../standin/lib/world/consoles.js";
import { launchBoard, makeUserDirs, runBoardProcess } from "./lib/board.js";

const DRIVEN = "a0000000-0000-4000-8000-0000000000d1";
const LATE = "a0000000-0000-4000-8000-0000000000d2";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const loadsSettled = "return performance.getEntriesByName('dispatch:list-read').length";
const row = (id) => `document.querySelector('tr[data-job-id="${id}"]')`;
const statusExpr = (id) => `(${row(id)}?.querySelector('td span')?.textContent ?? null)`;
const statusOf = (id) => `return ${statusExpr(id)}`;
const detailShows = (id) =>
  `return document.querySelector('[aria-label="Job detail"] h2 b')?.getAttribute('title') === '${id}'`;

describe("dispatch view", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    home = await createHome({ seed: true });
    home.mutateState((s) => {
      seedManyJobs(s, 5000, Date.now(), WORLD.contexts.personal);
      s.dispatch.jobs.push(makeJob({ id: DRIVEN, caller: "board", queuedAt: new Date().toISOString(), contextId: WORLD.contexts.personal, payload: { kind: "worker-run", title: "Driven job", prompt: "Driven job." } }));
      s.dispatch.jobs.push(makeJob({ id: LATE, caller: "board", queuedAt: new Date().toISOString(), contextId: WORLD.contexts.personal, payload: { kind: "worker-run", title: "Late job", prompt: "Late job." } }));
      s.dispatch.maxSlots = 4;
    });
    daemons = await startDaemons(home);
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 60000, message: "the main shell" });
    await board.exec("document.querySelector('nav button[aria-label=Dispatch], button[aria-label=Dispatch]').click()");
    await board.waitFor(`return !!${row(WORLD.jobs.running)}`, { timeout: 90000, message: "the stand-in's jobs in the list" });
  });

  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
  });

  test("lists the first page of the stand-in's jobs with the total", async () => {
    // The page holds 100 jobs; the table draws those on screen and names them all.
    const rows = await board.exec("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr[data-job-id]').length");
    assert.ok(rows > 5 && rows < 100, `rows drawn: ${rows}`);
    assert.equal(await board.exec("return document.querySelector('[data-testid=dispatch-view] table[aria-label=Jobs]').getAttribute('aria-rowcount')"), "101");
    // The total comes with the summary read, drawn when it lands after the list.
    await board.waitFor("return /showing 100 of 5011 matching/.test(document.querySelector('[data-testid=dispatch-view]').textContent)", { timeout: 30000, message: "the total in the footer" });
    const footer = await board.exec("return document.querySelector('[data-testid=dispatch-view]').textContent");
    assert.match(footer, /daemon up \(pid \d+\)/);
    await board.waitFor("return document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'", { timeout: 30000, message: "the live indicator" });
    await board.screenshot("dispatch-list");
  });

  test("a job the stand-in drives changes in the list without a reload, and its detail shows the log tail", async () => {
    assert.equal(await board.exec(statusOf(DRIVEN)), "queued");
    await board.exec("window.__dispatchMarker = 1");
    daemons.dispatch.advanceJob(DRIVEN);
    await board.waitFor(`return ${statusExpr(DRIVEN)} === 'running'`, { timeout: 60000, message: "the driven job running" });
    daemons.dispatch.advanceJob(DRIVEN);
    await board.waitFor(`return ${statusExpr(DRIVEN)} === 'success'`, { timeout: 60000, message: "the driven job done" });
    assert.equal(await board.exec("return window.__dispatchMarker"), 1, "the page was not reloaded");
    await board.exec(`${row(DRIVEN)}.click()`);
    await board.waitFor(detailShows(DRIVEN), { message: "the driven job's detail" });
    await board.waitFor("return /started[\\s\\S]*claude\\/sonnet/.test(document.querySelector('[data-testid=worker-feed]')?.textContent ?? '')", {
      message: "the log tail in the worker feed",
    });
  });

  test("a transition that arrives while a list read is out shows once that load ends, not at the next tick", async () => {
    assert.equal(await board.exec(statusOf(LATE)), "queued");
    const delayMs = 2000;
    home.mutateState((s) => {
      s.dispatch.listDelayMs = delayMs;
    });
    try {
      const deadline = Date.now() + 30000;
      while (daemons.dispatch.listsOut() === 0) {
        assert.ok(Date.now() < deadline, "no list read was held");
        await sleep(20);
      }
      const started = Date.now();
      daemons.dispatch.advanceJob(LATE);
      await board.waitFor(`return ${statusExpr(LATE)} === 'running'`, { timeout: 60000, message: "the late job running" });
      const took = Date.now() - started;
      // The load that was out, then one more, asked as it ended: not the next 7 s tick's.
      // Told apart by when the next list was asked, not by how long the loads took, which
      // follows the machine's load.
      const settled = await board.exec(
        "return performance.getEntriesByName('dispatch:list-read').map((m) => performance.timeOrigin + m.startTime)",
      );
      const heldEnded = settled.find((t) => t >= started);
      assert.ok(heldEnded !== undefined, "the held load never settled");
      const next = daemons.dispatch.listAsked().find((t) => t >= heldEnded);
      assert.ok(next !== undefined, "no list was asked for after the held load");
      console.log(`[figure] real window, list reads held ${delayMs} ms: a transition during a load shown after ${took} ms, the next list asked for ${Math.round(next - heldEnded)} ms after the held load`);
      assert.ok(next - heldEnded < 3500, `the next list was asked for ${Math.round(next - heldEnded)} ms after the held load, as at a tick`);
    } finally {
      home.mutateState((s) => {
        s.dispatch.listDelayMs = 0;
      });
    }
  });

  test("the running job's detail, with its feed and directives", async () => {
    await board.exec(`${row(WORLD.jobs.running)}.click()`);
    await board.waitFor(detailShows(WORLD.jobs.running), { message: "the running job's detail" });
    await board.waitFor("return (document.querySelector('[data-testid=worker-feed]')?.textContent ?? '').includes('The tone now follows')", { message: "the running job's feed" });
    await board.waitFor("return !(document.querySelector('[aria-label=\"Job detail\"]')?.textContent ?? '').includes('Loading received directives')", { message: "the directive snapshot" });
    await board.screenshot("dispatch-detail");
  });

  test("Cancel job sends the cancel", async () => {
    await board.exec(`${row(WORLD.jobs.queued)}.click()`);
    await board.waitFor(detailShows(WORLD.jobs.queued), { message: "the queued job's detail" });
    const clickCancel = (label) => board.exec(`[...document.querySelectorAll('[aria-label="Job detail"] button')].find((b) => b.textContent.trim() === '${label}').click()`);
    await clickCancel("Cancel job");
    // A confirmation is a second, deliberate press: one right after the arming press is not taken.
    await new Promise((r) => setTimeout(r, 600));
    await clickCancel("Confirm cancel job?");
    const deadline = Date.now() + 10000;
    while (home.readState().dispatch.jobs.find((j) => j.id === WORLD.jobs.queued).status !== "cancelled" && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 100));
    assert.equal(home.readState().dispatch.jobs.find((j) => j.id === WORLD.jobs.queued).status, "cancelled");
    await board.waitFor(`return ${statusExpr(WORLD.jobs.queued)} === 'cancelled'`, { timeout: 60000, message: "the cancelled job in the list" });
  });

  test("a deep link to a job off the first page opens its detail", async () => {
    assert.equal(await board.exec(`return !!${row(WORLD.jobs.crashed)}`), false);
    const second = await runBoardProcess({ env: board.env, args: [`orlim://dispatch/job/${WORLD.jobs.crashed}`] });
    assert.equal(second.code, 0, second.stderr);
    await board.waitFor(detailShows(WORLD.jobs.crashed), { message: "the crashed job's detail" });
    const text = await board.exec("return document.querySelector('[aria-label=\"Job detail\"]').textContent");
    assert.match(text, /signal \(exit 137\)/);
    assert.match(text, /harness exited with signal 9/);
    // The detail of a job off the page stays mounted while the list loads again.
    await board.exec("document.querySelector('[aria-label=\"Job detail\"]').dataset.e2eKept = 'yes'");
    const loads = await board.exec(loadsSettled);
    await board.waitFor(`${loadsSettled} >= ${loads + 2}`, { timeout: 30000, message: "two more loads" });
    assert.equal(await board.exec("return document.querySelector('[aria-label=\"Job detail\"]')?.dataset.e2eKept ?? null"), "yes");
  });

  test("an open circuit shows its banner and Clear circuit closes it", async () => {
    home.mutateState((s) => {
      s.dispatch.circuit = { open: true, openUntil: new Date(Date.now() + 300_000).toISOString(), reopensInMs: 290_000, failures: 4 };
    });
    await board.waitFor("return (document.querySelector('[data-testid=dispatch-view]')?.textContent ?? '').includes('Queue parked, provider circuit open')", {
      timeout: 60000,
      message: "the circuit banner",
    });
    await board.exec("document.querySelector('[aria-label=\"Job detail\"] [aria-label=\"Close job detail\"]')?.click()");
    await board.screenshot("dispatch-circuit");
    await board.exec("[...document.querySelectorAll('[data-testid=dispatch-view] button')].find((b) => b.textContent.trim() === 'Clear circuit').click()");
    await board.waitFor("return !(document.querySelector('[data-testid=dispatch-view]')?.textContent ?? '').includes('Queue parked')", { timeout: 60000, message: "the banner gone" });
    assert.equal(home.readState().dispatch.circuit.open, false);
  });

  test("Escape in the New task prompt keeps the text; outside a field it closes a clean panel", async () => {
    const panelOpen = "return !!document.querySelector('[data-testid=detail-panel]')";
    const escape = () => board.driver.actions().sendKeys(Key.ESCAPE).perform();
    // A job's detail with nothing typed: Escape from the panel itself closes it.
    await board.exec(`${row(WORLD.jobs.running)}.click()`);
    await board.waitFor(detailShows(WORLD.jobs.running), { message: "the running job's detail" });
    await board.exec("document.querySelector('[data-testid=detail-panel]').focus()");
    await escape();
    await board.waitFor(`return !document.querySelector('[data-testid=detail-panel]')`, { message: "the detail closed by Escape" });

    await board.exec("[...document.querySelectorAll('[data-testid=dispatch-view] button')].find((b) => b.textContent.trim() === 'New task').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=detail-panel] textarea')", { message: "the New task form" });
    const prompt = await board.driver.findElement({ css: "[data-testid=detail-panel] textarea" });
    await prompt.click();
    await prompt.sendKeys("Rename the chip colours");
    await prompt.sendKeys(Key.ESCAPE);
    assert.equal(await board.exec(panelOpen), true, "the form stays open after Escape in the prompt");
    assert.equal(await prompt.getAttribute("value"), "Rename the chip colours");
    // Typed into, the form is not closed by Escape from outside its fields either.
    await board.exec("document.querySelector('[data-testid=detail-panel]').focus()");
    await escape();
    assert.equal(await board.exec(panelOpen), true, "the typed form stays open after Escape outside its fields");
    assert.equal(await prompt.getAttribute("value"), "Rename the chip colours");
    await board.exec("[...document.querySelectorAll('[data-testid=detail-panel] button')].find((b) => b.textContent.trim() === 'Cancel').click()");
    await board.waitFor(`return !document.querySelector('[data-testid=detail-panel]')`, { message: "the form closed by Cancel" });
  });

  test("axe-core finds nothing serious in the list with a job open", async () => {
    await board.exec(`${row(WORLD.jobs.running)}.click()`);
    await board.waitFor(detailShows(WORLD.jobs.running), { timeout: 60000, message: "the running job's detail" });
    assert.deepEqual(await seriousFindings(board, "[data-testid=dispatch-view]"), []);
  });

  test("with 200 transitions a second on the stream, a job moved to cancelled is read at once, not at the next tick", async () => {
    // Transitions of other jobs, 2 every 10 ms, for as long as the test runs.
    const churn = setInterval(() => {
      for (let i = 0; i < 2; i++) daemons.dispatch.publish("transition", { jobId: "elsewhere", from: "queued", to: "running", status: "running", at: new Date().toISOString() });
    }, 10);
    try {
      await sleep(2000);
      // Rows on screen whose job is not cancelled yet.
      const drawn = await board.exec(
        "return [...document.querySelectorAll('[data-testid=dispatch-view] tbody tr[data-job-id]')].filter((r) => r.querySelector('td span')?.textContent !== 'cancelled').map((r) => r.dataset.jobId)",
      );
      assert.ok(drawn.length >= 4, `rows to cancel: ${drawn.length}`);
      const shown = [];
      const late = [];
      for (const id of drawn.slice(0, 4)) {
        await sleep(500 + Math.random() * 1500);
        const changed = Date.now();
        home.mutateState((s) => setJobStatus(s.dispatch.jobs.find((j) => j.id === id), "cancelled"));
        await board.waitFor(`return ${statusExpr(id)} === 'cancelled'`, { timeout: 20000, message: `job ${id} cancelled in the list` });
        shown.push(Date.now() - changed);
        // The list is due 600 ms after the change, or when the load that was out then
        // ends (loads never overlap). Told apart by when the next list was asked, not by
        // how long the loads took, which follows the machine's load. (Where a load takes
        // longer than the 7 s tick, the tick keeps the loads back to back too.)
        const settled = await board.exec("return performance.getEntriesByName('dispatch:list-read').map((m) => performance.timeOrigin + m.startTime)");
        const asked = daemons.dispatch.listAsked().find((t) => t >= changed);
        assert.ok(asked !== undefined, "no list was asked for after the change");
        const outEnded = settled.filter((t) => t >= changed && t <= asked).at(-1) ?? 0;
        late.push(Math.round(asked - Math.max(changed + 600, outEnded)));
      }
      console.log(`[figure] 5,000 jobs, 200 transitions a second: a job moved to cancelled shown after ${shown.join(", ")} ms; the list asked ${late.join(", ")} ms after it was due`);
      // A read at the next 7 s tick would be up to 7 s late; a starved page starts its reads up to 2–3 s late.
      assert.ok(late.every((ms) => ms < 3000), `each change is read when due, not at a tick: ${late.join(", ")} ms late`);
    } finally {
      clearInterval(churn);
    }
  });

  test("the dispatch daemon stopping shows that it is not running, with the way to Foreman", async () => {
    await daemons.dispatch.close();
    await board.waitFor("return (document.querySelector('[data-testid=dispatch-view]')?.textContent ?? '').includes('The dispatch daemon is not running.')", {
      timeout: 30000,
      message: "the not-running state",
    });
    assert.equal(await board.exec("return [...document.querySelectorAll('[data-testid=dispatch-view] button')].some((b) => b.textContent.trim() === 'Open Foreman')"), true);
    // The live indicator says why it is offline, beside it and in its tooltip.
    await board.waitFor("return document.querySelector('[data-testid=dispatch-live-reason]')?.textContent === 'the dispatch daemon is not running'", { timeout: 15000, message: "the indicator's reason" });
    assert.equal(await board.exec("return document.querySelector('[data-testid=dispatch-live]').getAttribute('title')"), "the dispatch daemon is not running");
    await board.screenshot("dispatch-unavailable");
  });
});
