// The runs console and the run detail against the stand-in, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import fs from "node:fs";
import { createRequire } from "node:module";
import { createHome, startDaemons, WORLD } from "../standin/harness.js";
import { SEQUENCE_RUNS_WORLD, addManyRuns } from "../standin/lib/world/sequence-runs.js";
import { launchBoard, makeUserDirs, runBoardProcess } from "./lib/board.js";
import { clickByText } from "./lib/click.js";

// axe-core is injected into the page: the automation session has no window handles for the builder.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const R = WORLD.runs;
const lateGate = { run: "d1000000-0000-4000-8000-000000000299", stepRun: "d2000000-0000-4000-8000-000000000299" };
const movedOn = "This gate has moved on: reload to see what the run is waiting on now.";

let home;
let daemons;
let board;

const shownRunIds = () => board.exec("return [...document.querySelectorAll('main tr[data-run-id]')].map((r) => r.dataset.runId)");
const textHas = (t) => `return document.querySelector('main')?.innerText.includes(${JSON.stringify(t)})`;
const click = (selector, label) => clickByText(board, selector, label);
const detailOf = (id) => `return document.querySelector('[aria-label="Run detail"] h2 span')?.title === ${JSON.stringify(id)}`;

async function axe(selector, name) {
  await board.exec(`if (!window.axe) { ${axeSource} }`);
  const results = await board.execAsync(
    "const done = arguments[arguments.length - 1]; window.axe.run(arguments[0]).then((r) => done({ violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => ({ target: n.target })) })) }), (e) => done({ error: String(e) }));",
    selector,
  );
  assert.ok(!results.error, results.error);
  const serious = results.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  const lines = serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")}`);
  assert.deepEqual(lines, [], `${name}: serious accessibility findings`);
}

async function selectRun(id) {
  const found = await board.exec(
    "const r = document.querySelector(`main tr[data-run-id='${arguments[0]}']`); if (r) r.click(); return !!r;",
    id,
  );
  assert.ok(found, `the row of run ${id}`);
  await board.waitFor(detailOf(id), { timeout: 15000, message: `the detail of ${id}` });
}

describe("sequence runs console", () => {
  before(async () => {
    home = await createHome({ seed: true });
    // A second parked gate whose acknowledgement the stand-in will answer with 68.
    home.mutateState((s) => {
      const copy = structuredClone(s.sequences.runs.find((r) => r.id === R.paused));
      copy.id = lateGate.run;
      copy.title = "Late gate";
      copy.steps = copy.steps.map((step, i) => ({ ...step, id: i === copy.steps.length - 1 ? lateGate.stepRun : `${lateGate.stepRun.slice(0, -3)}3${i}0` }));
      delete copy.warnings;
      s.sequences.runs.push(copy);
    });
    daemons = await startDaemons(home);
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
    const opened = await board.exec(
      "const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence'); if (b) b.click(); return !!b;",
    );
    assert.ok(opened, "the Sequence sidebar entry");
  });

  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
  });

  test("the console lists the stand-in's runs and filters them", async () => {
    // The stand-in's settings preselect running and paused runs.
    await board.waitFor(`return [...document.querySelectorAll('main tr[data-run-id]')].some((r) => r.dataset.runId === '${R.running}')`, {
      timeout: 30000,
      message: "the runs table",
    });
    const first = await shownRunIds();
    assert.ok(first.includes(R.paused) && !first.includes(R.failed), `preselected statuses: ${first}`);
    assert.ok(await click("main button", "Clear"), "the Clear button");
    await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${SEQUENCE_RUNS_WORLD.runs.blocked}']")`, {
      message: "every run after Clear",
    });
    const all = await shownRunIds();
    for (const id of [R.failed, R.cancelled, R.queued, R.archived, R.succeeded]) assert.ok(all.includes(id), `run ${id} is listed`);
    await board.screenshot("sequence-console");
    await axe("main", "runs console");

    assert.ok(await click("main [role=group][aria-label=status] button", "failed"));
    await board.waitFor(`return (() => { const ids = [...document.querySelectorAll('main tr[data-run-id]')].map((r) => r.dataset.runId); return ids.length === 1 && ids[0] === '${R.failed}'; })()`, {
      message: "only the failed run",
    });
    assert.ok(await click("main button", "Clear"));
    await board.waitFor(`return document.querySelectorAll('main tr[data-run-id]').length === ${all.length}`, { message: "the whole list again" });
  });

  test("a parked run's gate sends exactly one ack naming its step run", async () => {
    await selectRun(R.paused);
    await board.waitFor(`return [...document.querySelectorAll('[aria-label="Run detail"] button')].some((b) => b.textContent.trim() === 'Approve')`, {
      timeout: 20000,
      message: "the gate's Approve action",
    });
    await board.waitFor(textHas("step timeline"), { message: "the step timeline" });
    // At 1280×800 the decision and its buttons are on the panel's first screen, with nothing scrolled.
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.waitFor("return window.innerWidth <= 1280", { message: "the window at 1280 px" });
    const placed = await board.exec(`
      const panel = document.querySelector('[aria-label="Run detail"]');
      panel.scrollTop = 0;
      const box = panel.getBoundingClientRect();
      const bottom = Math.min(box.bottom, window.innerHeight);
      return [...panel.querySelectorAll('button')].filter((b) => ['Approve', 'Send back'].includes(b.textContent.trim()))
        .map((b) => { const r = b.getBoundingClientRect(); return { text: b.textContent.trim(), inside: r.top >= box.top && r.bottom <= bottom }; });`);
    assert.ok(placed.length >= 2 && placed.every((b) => b.inside), `decision buttons on the first screen: ${JSON.stringify(placed)}`);
    await board.screenshot("sequence-run-gate");
    await axe("[aria-label='Run detail']", "run detail with a gate");
    home.clearCalls();
    assert.ok(await click("[aria-label='Run detail'] button", "Approve"));
    await board.waitFor(
      `return document.querySelector('[aria-label="Run detail"] dl')?.innerText.includes('running')`,
      { timeout: 20000, message: "the run to move on" },
    );
    const acks = home.calls().filter((c) => c.app === "sequence" && c.args[0] === "ack");
    assert.equal(acks.length, 1, JSON.stringify(acks));
    assert.equal(acks[0].args[1], R.paused);
    assert.equal(acks[0].args[acks[0].args.indexOf("--step-run") + 1], WORLD.gateStepRun);
  });

  test("an acknowledgement answered with 68 shows the moved-on text and disables the buttons", async () => {
    await selectRun(lateGate.run);
    await board.waitFor(`return [...document.querySelectorAll('[aria-label="Run detail"] button')].some((b) => b.textContent.trim() === 'Approve')`, {
      timeout: 20000,
      message: "the late gate's actions",
    });
    home.setFault("sequence ack", { code: 68, stderr: `run ${lateGate.run} is not waiting at step run ${lateGate.stepRun}`, once: true });
    assert.ok(await click("[aria-label='Run detail'] button", "Approve"));
    await board.waitFor(textHas(movedOn), { timeout: 15000, message: "the moved-on text" });
    const enabled = await board.exec(
      "return [...document.querySelectorAll('[aria-label=\"Run detail\"] button')].filter((b) => ['Approve', 'Send back'].includes(b.textContent.trim()) && !b.disabled).length",
    );
    assert.equal(enabled, 0);
    const acks = home.calls().filter((c) => c.app === "sequence" && c.args[0] === "ack" && c.args[1] === lateGate.run);
    assert.equal(acks.length, 1);
  });

  test("a deep link from a second launch opens its run", async () => {
    const second = await runBoardProcess({ env: board.env, args: [`orlim://sequence/run/${R.failed}`] });
    assert.equal(second.code, 0, second.stderr);
    await board.waitFor(detailOf(R.failed), { timeout: 20000, message: "the linked run's detail" });
    await board.waitFor(textHas("link check failed"), { message: "the failed run's error" });
  });

  // Figures for the closing note: the stand-in holds 5,000 more runs, the console holds its first page of 100 and draws those on screen.
  // The shell's bridge is frozen, so the report's arrival cannot be timed from the page; what is timed is
  // the draw of the whole page from memory (closing the detail mounts the table afresh) and a re-sort.
  test("with 5,000 runs the page of 100 is drawn, and re-sorted, quickly in the real window", async () => {
    home.mutateState((s) => addManyRuns(s, 5000));
    assert.ok(await click("main button", "Refresh"));
    // The page holds 100 runs; the table draws those on screen and names all of them.
    const rowCount = "return document.querySelector('main table[aria-label=Runs]')?.getAttribute('aria-rowcount')";
    await board.waitFor(`${rowCount} === '101'`, { timeout: 60000, message: "the first page of the large list" });
    const timed = (script) =>
      board.exec(`const t0 = performance.now(); ${script}; document.body.offsetHeight; return performance.now() - t0;`);
    const mount = await timed("document.querySelector('[aria-label=\"Close run detail\"]').click()");
    const drawn = (await shownRunIds()).length;
    assert.ok(drawn > 5 && drawn < 100, `rows drawn: ${drawn}`);
    assert.equal(await board.exec(rowCount), "101");
    const sorts = [];
    for (const label of ["Sequence", "Status", "Started", "Waiting"])
      sorts.push(await timed(`[...document.querySelectorAll('main th button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click()`));
    console.info(`[perf] real window, page of 100 of 5,000+: fresh draw ${mount.toFixed(1)} ms; re-sorts ${sorts.map((t) => t.toFixed(1)).join(", ")} ms`);
    await board.screenshot("sequence-console-5000");
  });
});
