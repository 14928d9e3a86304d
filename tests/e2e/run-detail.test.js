// The run detail's worker, deputy and park blocks and the run graph that
// follows a running run, against the stand-in, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import fs from "node:fs";
import { createRequire } from "node:module";
import { By } from "selenium-webdriver";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { FORMS_WORLD } from "../standin/lib/world/forms.js";
import { RUN_DETAIL_WORLD as D, longPathStep, longRunSteps, longStepName } from "../standin/lib/world/run-detail.js";
import { clickByText } from "./lib/click.js";

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const R = WORLD.runs;
const detail = "[aria-label='Run detail']";

let home;
let daemons;
let board;

const detailHas = (t) => `return document.querySelector("${detail}")?.innerText.includes(${JSON.stringify(t)})`;
const detailOf = (id) => `return document.querySelector("${detail} h2 span")?.title === ${JSON.stringify(id)}`;
const click = (selector, label) => clickByText(board, selector, label);
// The step the graph marks as running now: its card pulses.
const pulsingStep = () => board.exec("return document.querySelector('[data-testid=run-graph-dialog] .sequence-graph-pulse .font-bold')?.textContent ?? null");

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
  await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${id}']")`, { timeout: 60000, message: `the row of run ${id}` });
  await board.exec("document.querySelector(`main tr[data-run-id='${arguments[0]}']`).click()", id);
  await board.waitFor(detailOf(id), { timeout: 15000, message: `the detail of ${id}` });
}

describe("run detail", () => {
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
    const opened = await board.exec(
      "const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence'); if (b) b.click(); return !!b;",
    );
    assert.ok(opened, "the Sequence sidebar entry");
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a running run shows its worker's questions and usage, and a message to the worker reaches the stand-in", async () => {
    await selectRun(R.running);
    await board.waitFor(`return !!document.querySelector("${detail} [aria-label='worker is asking']")`, { timeout: 20000, message: "the live job's questions" });
    await board.waitFor(detailHas("Sends an instruction to the running implement worker."), { message: "the message box's hint" });
    const usageRow = await board.exec(`return [...document.querySelectorAll("${detail} dl > div")].find((d) => d.querySelector('dt')?.textContent === 'cost')?.querySelector('dd')?.innerText`);
    assert.equal(usageRow, "$0.61");
    await board.screenshot("run-detail-live-worker");
    await axe(detail, "run detail of a running run");

    home.clearCalls();
    const box = await board.driver.findElement(By.css(`${detail} [aria-label='Message the worker'] textarea`));
    await box.sendKeys("Keep the old chip colours");
    assert.ok(await click(`${detail} button`, "Send to worker"), "the Send to worker button");
    await board.waitFor(`return !!document.querySelector("${detail} [aria-label='Messages sent to the worker'] [title='Keep the old chip colours']")`, {
      timeout: 15000,
      message: "the sent message in the inbox",
    });
    const sends = home.calls().filter((c) => c.app === "relay" && c.args[0] === "send-message");
    assert.equal(sends.length, 1, JSON.stringify(sends));
    assert.deepEqual(sends[0].args.slice(1, 6), ["--job-id", WORLD.jobs.running, "--kind", "instruction", "--body=Keep the old chip colours"]);
    const stored = home.readState().relay.messages.filter((m) => m.jobId === WORLD.jobs.running);
    assert.deepEqual(stored.map((m) => [m.kind, m.body, m.status]), [["instruction", "Keep the old chip colours", "pending"]]);
    assert.equal(await box.getAttribute("value"), "");
    await board.exec(`document.querySelector("${detail} [aria-label='Messages sent to the worker']").scrollIntoView({ block: "end" })`);
    await board.screenshot("run-detail-worker-message-sent");
  });

  test("the graph of a running run follows its current step, in the dialog and the detail under it", async () => {
    await selectRun(D.runs.long);
    await board.waitFor(detailHas("acceptance: passed · 2 commands, all exit 0"), { timeout: 15000, message: "the acceptance result row" });
    await board.waitFor(`return [...document.querySelectorAll("${detail} button")].some((b) => b.textContent.trim() === 'Graph' && !b.disabled)`, {
      timeout: 15000,
      message: "the Graph button",
    });
    assert.ok(await click(`${detail} button`, "Graph"));
    await board.waitFor("return !!document.querySelector('[data-testid=run-graph-dialog] .react-flow__node')", { timeout: 30000, message: "the graph's cards" });
    await board.waitFor(`return document.querySelector('[data-testid=run-graph-dialog] .sequence-graph-pulse') !== null`, { timeout: 15000, message: "the running step's card" });
    assert.equal(await pulsingStep(), longStepName(longPathStep(D.longReached)));
    await board.screenshot("run-detail-graph-60-steps");
    // A click on the running card lists that step's attempts under the canvas.
    await board.exec("document.querySelector('[data-testid=run-graph-dialog] .sequence-graph-pulse').click()");
    await board.waitFor(
      `return [...document.querySelectorAll('[data-testid=run-graph-dialog] tbody tr')].some((r) => r.innerText.includes(${JSON.stringify(longStepName(longPathStep(D.longReached)))}) && r.innerText.includes('running'))`,
      { timeout: 15000, message: "the running step's attempts" },
    );

    // The stand-in's run moves on to its next step; the detail's poll brings it in.
    const next = D.longReached + 1;
    home.mutateState((s) => {
      const run = s.sequences.runs.find((r) => r.id === D.runs.long);
      const now = Date.now();
      const t = { min: 60_000, ago: (ms) => new Date(now - ms).toISOString() };
      run.steps = longRunSteps(t, next);
      run.currentStep = longStepName(longPathStep(next));
      run.updatedAt = new Date(now).toISOString();
    });
    await board.waitFor(`return document.querySelector('[data-testid=run-graph-dialog] .sequence-graph-pulse .font-bold')?.textContent === ${JSON.stringify(longStepName(longPathStep(next)))}`, {
      timeout: 20000,
      message: "the overlay to move to the next step",
    });
    const header = await board.exec("return document.querySelector('[data-testid=run-graph-dialog] h2').parentElement.innerText");
    assert.match(header, new RegExp(`current\\s+${longStepName(longPathStep(next))}`));
    assert.match(header, /elapsed\s+\d+m/);
    const current = await board.exec(`return [...document.querySelectorAll("${detail} dl > div")].find((d) => d.querySelector('dt')?.textContent === 'current')?.querySelector('dd')?.textContent`);
    assert.equal(current, longStepName(longPathStep(next)));
    await board.screenshot("run-detail-graph-moved");
    await axe("[data-testid=run-graph-dialog]", "run graph dialog");
    await board.exec("document.querySelector('[data-testid=run-graph-dialog]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    await board.waitFor("return !document.querySelector('[data-testid=run-graph-dialog]')", { message: "the dialog to close" });
  });

  test("a worker parked after repeated failures offers a forced retry, and messages go to the earlier job", async () => {
    await selectRun(D.runs.escalated);
    await board.waitFor(detailHas("Step ‘implement’ keeps failing the same way"), { timeout: 20000, message: "the repeated-failure panel" });
    await board.waitFor(detailHas("Three attempts ended with: ImportError: cannot import name settings_store"), { message: "the park message's body" });
    await board.waitFor(detailHas("No worker is running. This will be queued and handed to the next worker step when it starts."), { message: "the carry hint" });
    await board.screenshot("run-detail-repeated-failure");
    home.clearCalls();
    assert.ok(await click(`${detail} button`, "Retry (force)"));
    await board.waitFor(`return document.querySelector("${detail} dl")?.innerText.includes('running')`, { timeout: 20000, message: "the run to run again" });
    const retries = home.calls().filter((c) => c.app === "sequence" && c.args[0] === "retry");
    assert.deepEqual(retries.map((c) => c.args), [["retry", D.runs.escalated, "--force"]]);
  });

  test("a deputy's decision and a parked gate's context read as lines of the detail", async () => {
    assert.ok(await click("main button", "Clear"), "the Clear button");
    await selectRun(R.succeeded);
    await board.waitFor(detailHas("Decided by Deputy: approve because The review found no blocking issue."), { timeout: 20000, message: "the deputy decision" });
    await board.screenshot("run-detail-deputy-decision");
    await selectRun(FORMS_WORLD.runs.mergeGate);
    await board.waitFor(detailHas("waiting on: grade B · verdict needs one fix — Plan reviewed against the acceptance criteria."), {
      timeout: 20000,
      message: "the park context row",
    });
    await board.exec(`[...document.querySelectorAll("${detail} td")].find((td) => td.innerText.includes("waiting on:"))?.scrollIntoView({ block: "center" })`);
    await board.screenshot("run-detail-park-context");
  });

  test("a gate's typed guidance and picks survive a view switch", async () => {
    await selectRun(FORMS_WORLD.runs.mergeGate);
    const gate = `${detail} section[aria-label='Gate review']`;
    await board.waitFor(`return !!document.querySelector("${gate} textarea[aria-label='Guidance for the action you click']")`, { timeout: 20000, message: "the gate's guidance box" });
    const guidance = await board.driver.findElement(By.css(`${gate} textarea[aria-label='Guidance for the action you click']`));
    await board.exec("arguments[0].scrollIntoView({ block: 'center' })", guidance);
    await guidance.sendKeys("Split the migration out");
    const label = (text) => board.exec(`return [...document.querySelectorAll("${gate} label")].find((l) => l.querySelector('strong')?.textContent.trim() === arguments[0])?.click() ?? true`, text);
    await label("Yes");
    await label("unit");
    const picked = `return [...document.querySelectorAll("${gate} input:checked")].map((i) => i.closest('label')?.querySelector('strong')?.textContent.trim()).sort().join(',')`;
    assert.equal(await board.exec(picked), "Yes,unit");
    for (const view of ["Foreman", "Sequence"])
      await board.exec("[...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === arguments[0]).click()", view);
    await board.waitFor(`return !!document.querySelector("${gate}")`, { timeout: 20000, message: "the gate shown again" });
    // A refresh of the run lands under it.
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal(await board.exec(`return document.querySelector("${gate} textarea[aria-label='Guidance for the action you click']").value`), "Split the migration out");
    assert.equal(await board.exec(picked), "Yes,unit");
  });
});
