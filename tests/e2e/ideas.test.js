// The ideas view on the real executable against the stand-in.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { IDEAS_WORLD } from "../standin/lib/world/ideas.js";
import { enter } from "./lib/operator.js";

const I = IDEAS_WORLD.ideas;
const view = "document.querySelector('[data-testid=ideas-view]')";
const viewText = `(${view}?.textContent ?? '')`;
const rowIds = `[...${view}.querySelectorAll('[data-testid=idea-row]')].map((r) => r.dataset.ideaId)`;
const clickButton = (label) =>
  `[...${view}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click()`;
const inView = (selector) => `${view}.querySelector(${JSON.stringify(selector)})`;
const tick = (id) => `${view}.querySelector('[data-idea-id="${id}"] input[type=checkbox]').click()`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("ideas view", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    home = await createHome({ seed: true });
    // A sequence that takes a brief, so the composer has somewhere to dispatch.
    home.mutateState((s) => {
      s.sequences.definitions.push({
        name: "idea-task", version: 1, entry: "implement", parallelism: "serial", description: "Implement an idea.", origin: { kind: "global", path: "/home/op/.orlim/sequence/idea-task.yaml" },
        inputJsonSchema: { type: "object", required: ["brief"], properties: { brief: { type: "string" }, ideaIds: { type: "array" }, workingDir: { type: "string" }, branchName: { type: "string" } } },
        steps: [{ name: "implement", kind: "worker", description: null, routes: [{ label: null, to: null }] }],
      });
    });
    ({ daemons, board } = await boardOnHome(home));
    await board.exec("document.querySelector('button[aria-label=Ideas]').click()");
    await board.waitFor(`return !!${view}?.querySelector('[data-idea-id="${I.cache}"]')`, { timeout: 90000, message: "the ideas" });
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("lists the stand-in's open ideas of the context, ranked by impact per effort", async () => {
    const ids = await board.exec(`return ${rowIds}`);
    const open = home.readState().ideas.filter((i) => i.status === "open" && i.contextId === WORLD.contexts.personal);
    assert.deepEqual([...ids].sort(), open.map((i) => i.id).sort());
    // 0.6 / (0.1 + 0.5) = 1 ranks above 0.8 / (0.3 + 0.5) = 1 only by being newer; both above the unscored.
    assert.equal(ids.indexOf(I.old) > ids.indexOf(I.cache), true);
    assert.match(await board.exec(`return ${viewText}`), /maybe done/);
    await board.waitFor(`return ${view}.querySelector('[data-idea-id="${I.cache}"]').textContent.includes('Board')`, { timeout: 30000, message: "the project badges" });
    await board.screenshot("ideas");
  });

  test("idle, the view reads once per 7 s tick and hidden it reads nothing", async () => {
    const reads = () => home.calls().filter((c) => c.app === "ideas" || (c.app === "sequence" && c.args[0] === "runs"));
    await sleep(3000);
    home.clearCalls();
    await sleep(21000);
    const shown = reads();
    const lists = shown.filter((c) => c.app === "ideas").length;
    const runLists = shown.length - lists;
    assert.ok(lists >= 2 && lists <= 4, `ideas list ran ${lists} times in 21 s`);
    // Each tick is one ideas list and two run lists; the window may cut one tick.
    assert.ok(Math.abs(runLists - 2 * lists) <= 2, `${runLists} run lists for ${lists} ticks`);
    assert.equal(home.calls().filter((c) => c.app === "sequence" && c.args[0] === "status").length, 0, "no run is read one by one");
    console.log(`[idle] ideas view shown: ${((shown.length * 60) / 21).toFixed(1)} programs per minute`);
    await board.exec("document.querySelector('button[aria-label=Foreman]').click()");
    // A read asked before the switch may start a moment after it, and end much later on a starved machine.
    const hiddenAt = Date.now() + 2000;
    await sleep(16000);
    assert.deepEqual(reads().filter((c) => Date.parse(c.startedAt) >= hiddenAt), [], "a hidden ideas view starts no program");
    await board.exec("document.querySelector('button[aria-label=Ideas]').click()");
    await board.waitFor(`return !!${view}?.querySelector('[data-idea-id="${I.cache}"]')`, { timeout: 30000, message: "the ideas again" });
  });

  test("one idea selected shows its prompt, origin and notes in the composer", async () => {
    await board.exec(tick(I.flaky));
    await board.waitFor(`return ${viewText}.includes('Filed by sequence run') && ${viewText}.includes('Dispatch runs idea-task')`, {
      timeout: 60000,
      message: "the origin block and the offered sequence",
    });
    const text = await board.exec(`return ${viewText}`);
    assert.match(text, /Prompt: 1 idea/);
    assert.match(text, /implement ×2, self-review ×1, review ×1/);
    assert.match(text, /Names a path the plan never predicted/);
    assert.match(text, /Dispatch runs idea-task in Board\./);
    await board.screenshot("ideas-composer");
  });

  test("dispatch starts the sequence in the idea's project on a branch named after the prompt and opens the run", async () => {
    await board.exec(clickButton("Dispatch"));
    await board.waitFor("return document.querySelector('button[aria-label=Sequence]')?.getAttribute('aria-current') === 'page'", {
      timeout: 60000,
      message: "the sequence view",
    });
    const run = home.readState().sequences.runs.find((r) => r.sequenceName === "idea-task");
    assert.equal(run.projectId, WORLD.projects.board);
    assert.deepEqual(run.input.ideaIds, [I.flaky]);
    assert.equal(run.input.branchName, "chore/quarantine-the-flaky-login-test-on");
    assert.equal(run.input.workingDir, "/home/op/src/board");
    assert.match(run.input.brief, /^Work on the following idea\(s\):/);
    await board.exec("document.querySelector('button[aria-label=Ideas]').click()");
    await board.waitFor(`return !!${view}?.querySelector('[data-idea-id="${I.cache}"]') && !${viewText}.includes('Prompt: 1 idea')`, {
      timeout: 30000,
      message: "the ideas view with the selection cleared",
    });
  });

  test("an idea created from the form appears in the backlog", async () => {
    await board.exec(clickButton("New idea"));
    await board.waitFor(`return !!${view}.querySelector('textarea[placeholder="Enter the idea…"]')`, { message: "the new-idea form" });
    assert.ok(await enter(board, inView('textarea[placeholder="Enter the idea…"]'), "Show the idea count in the sidebar badge."));
    assert.ok(await enter(board, inView('input[placeholder=unset]'), "0.6"));
    await sleep(500);
    await board.screenshot("ideas-new");
    await board.exec(clickButton("Create idea"));
    await board.waitFor(`return [...${view}.querySelectorAll('[data-testid=idea-row]')].some((r) => r.textContent.includes('idea count in the sidebar'))`, {
      timeout: 60000,
      message: "the new idea in the list",
    });
    const made = home.readState().ideas.find((i) => i.prompt.startsWith("Show the idea count"));
    assert.deepEqual([made.scope, made.impact, made.impactSource], ["global", 0.6, "operator"]);
  });

  test("a sweep of two selected ideas starts one verification run per scope and the strip shows them", async () => {
    await board.exec(tick(I.cache));
    await board.exec(tick(I.old));
    await board.exec(clickButton("Verify"));
    await board.waitFor("return !!document.querySelector('[data-testid=verify-dialog]')", { message: "the verify dialog" });
    assert.match(await board.exec("return document.querySelector('[data-testid=verify-dialog]').textContent"), /2 will be swept across 2 scope\(s\)/);
    await board.exec("[...document.querySelectorAll('[data-testid=verify-dialog] button')].find((b) => b.textContent.trim() === 'Start sweep').click()");
    await board.waitFor(`return ${viewText}.includes('Verifying 2 idea(s) in 2 run(s)')`, { timeout: 60000, message: "the active verification runs" });
    await board.waitFor(`return ${view}.querySelectorAll('[data-testid=idea-row].border-l-yellow').length === 2`, { timeout: 30000, message: "verifying rows" });
    const runs = home.readState().sequences.runs.filter((r) => r.sequenceName === "ideas-verify");
    assert.deepEqual(runs.map((r) => r.input.ideaIds.length).sort(), [1, 1]);
    await board.screenshot("ideas-verifying");
  });

  test("a failed refresh keeps the list and says so; an empty filter says nothing matches", async () => {
    home.setFault("ideas list", { code: 2, stderr: "ideas database is locked" });
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return ${viewText}.includes('ideas list failed, ideas database is locked (showing the last good list)')`, {
      timeout: 60000,
      message: "the list failure",
    });
    assert.ok((await board.exec(`return ${rowIds}`)).includes(I.cache));
    await board.screenshot("ideas-error");
    const rect = await board.driver.manage().window().getRect();
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.screenshot("ideas-refresh-failed-1280");
    await board.driver.manage().window().setRect({ width: rect.width, height: rect.height });
    home.setFault("ideas list", null);
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return !${viewText}.includes('ideas list failed')`, { timeout: 60000, message: "the failure cleared" });
    assert.ok(await enter(board, inView('input[placeholder="Filter by text…"]'), "no idea says this"));
    await board.waitFor(`return ${viewText}.includes('No ideas match.')`, { timeout: 30000, message: "the empty list" });
    await board.screenshot("ideas-empty");
    assert.ok(await enter(board, inView('input[placeholder="Filter by text…"]'), ""));
    await board.waitFor(`return ${rowIds}.length > 0`, { timeout: 30000, message: "the list again" });
  });

  test("the subsystem grouping buckets ideas by the code they name", async () => {
    await board.exec(clickButton("Subsystem"));
    await board.waitFor(`return [...${view}.querySelectorAll('td')].some((c) => c.textContent === 'apps/board')`, { timeout: 60000, message: "the subsystems" });
    await board.exec(`[...${view}.querySelectorAll('td')].find((c) => c.textContent === 'apps/board').click()`);
    await board.waitFor(`return ${view}.querySelectorAll('[data-testid=group-idea]').length > 0`, { timeout: 30000, message: "the group's ideas" });
    await board.screenshot("ideas-subsystems");
    await board.exec(clickButton("List"));
    await board.waitFor(`return ${rowIds}.length > 0`, { timeout: 30000, message: "the list mode" });
  });

  test("in Subsystem mode a hand-edited brief survives a switch to another view and back", async () => {
    await board.exec(clickButton("Subsystem"));
    await board.waitFor(`return [...${view}.querySelectorAll('td')].some((c) => c.textContent === 'apps/board')`, { timeout: 60000, message: "the subsystems" });
    await board.exec(`[...${view}.querySelectorAll('td')].find((c) => c.textContent === 'apps/board').click()`);
    await board.waitFor(`return ${view}.querySelectorAll('[data-testid=group-idea] input[type=checkbox]').length > 0`, { timeout: 30000, message: "the group's ideas" });
    await board.exec(`${view}.querySelector('[data-testid=group-idea] input[type=checkbox]').click()`);
    await board.waitFor(`return !!${view}.querySelector('textarea[aria-label=Prompt]')`, { timeout: 30000, message: "the composer" });
    assert.ok(await enter(board, inView("textarea[aria-label=Prompt]"), "My own brief for the board subsystem"));
    await board.waitFor(`return ${view}.querySelector('textarea[aria-label=Prompt]')?.value === 'My own brief for the board subsystem'`, { timeout: 10000, message: "the typed brief" });
    await sleep(1000);
    home.clearCalls();
    const subsystemReads = () => home.calls().filter((c) => c.app === "ideas" && c.args[0] === "subsystems").length;
    const readsBefore = subsystemReads();
    await board.exec("document.querySelector('button[aria-label=Memory]').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=memory-view]')?.offsetParent", { timeout: 60000, message: "the memory view" });
    await board.exec("document.querySelector('button[aria-label=Ideas]').click()");
    await board.waitFor(`return !!${view}?.offsetParent`, { timeout: 60000, message: "the ideas view again" });
    await sleep(1500);
    assert.equal(await board.exec(`return ${view}.querySelector('textarea[aria-label=Prompt]')?.value`), "My own brief for the board subsystem");
    assert.equal(subsystemReads(), readsBefore, "the report is kept, not read again");
    await board.exec(clickButton("List"));
    await board.waitFor(`return ${rowIds}.length > 0`, { timeout: 30000, message: "the list mode" });
  });

  test("axe-core finds nothing serious in the list with an idea selected", async () => {
    // Whatever the earlier tests left selected, this one holds the cache idea selected.
    await board.exec(`const box = ${view}.querySelector('[data-idea-id="${I.cache}"] input[type=checkbox]'); if (!box.checked) box.click();`);
    await board.waitFor(`return ${viewText}.includes('Working set')`, { timeout: 30000, message: "the bars" });
    assert.deepEqual(await seriousFindings(board, "[data-testid=ideas-view]"), []);
    await board.exec(`[...${view}.querySelectorAll('button')].find((b) => /^Clear \\d+ selected$/.test(b.textContent.trim())).click()`);
  });

});
