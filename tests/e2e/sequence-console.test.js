// The runs console over two contexts with a malformed run in the list, and the
// run graph dialog's fit, errors and edge labels, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createHome, WORLD } from "../standin/harness.js";
import { SEQUENCE_VARIANTS as V, addMalformedRuns, addTeamProjectRun } from "../standin/lib/world/sequence-variants.js";
import { axeFindings } from "./lib/axe.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { clickByText } from "./lib/click.js";
import { enter, field, press, waitForCall } from "./lib/operator.js";
import { openView } from "./lib/page-scripts.js";

const detail = "[aria-label='Run detail']";
const dialog = "[data-testid=run-graph-dialog]";
const TEAM = WORLD.contexts.team;

let home;
let daemons;
let board;

const mainHas = (t) => `return document.querySelector('main')?.innerText.includes(${JSON.stringify(t)})`;
const rowText = (id) => board.exec(`return document.querySelector("main tr[data-run-id='${id}']")?.innerText ?? null`);
const click = (selector, label) => clickByText(board, selector, label);
// The control of the form field whose label starts with the text.
const control = (labelStart) => `(() => {
  const label = [...document.querySelectorAll('main label')].find((l) => l.textContent.trim().startsWith(${JSON.stringify(labelStart)}));
  return label && (label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('select, input, textarea'));
})()`;
const setControl = (labelStart, value) => enter(board, control(labelStart), value);
const callOf = (match, message) => waitForCall(home, match, message);

async function selectRun(id) {
  await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${id}']")`, { timeout: 60000, message: `the row of run ${id}` });
  await board.exec("document.querySelector(`main tr[data-run-id='${arguments[0]}']`).click()", id);
  await board.waitFor(`return document.querySelector(${JSON.stringify(`${detail} h2 span`)})?.title === ${JSON.stringify(id)}`, { timeout: 15000, message: `the detail of ${id}` });
}

// The canvas and the union of its cards, in window pixels.
const graphBoxes = () =>
  board.exec(`
    const pane = document.querySelector('${dialog} .react-flow')?.getBoundingClientRect();
    const cards = [...document.querySelectorAll('${dialog} .react-flow__node')].map((n) => n.getBoundingClientRect());
    if (!pane || cards.length === 0) return null;
    const box = { top: Math.min(...cards.map((c) => c.top)), bottom: Math.max(...cards.map((c) => c.bottom)), left: Math.min(...cards.map((c) => c.left)), right: Math.max(...cards.map((c) => c.right)) };
    return { pane: { top: pane.top, bottom: pane.bottom, left: pane.left, right: pane.right }, box };
  `);
// Every card inside the canvas, and the cards centred in it, filling most of its height or width.
const fitted = (g) => {
  if (g === null) return false;
  const { pane, box } = g;
  const inside = box.top >= pane.top - 1 && box.bottom <= pane.bottom + 1 && box.left >= pane.left - 1 && box.right <= pane.right + 1;
  const [pw, ph, bw, bh] = [pane.right - pane.left, pane.bottom - pane.top, box.right - box.left, box.bottom - box.top];
  const centred = Math.abs((box.top + box.bottom) / 2 - (pane.top + pane.bottom) / 2) < ph * 0.1 && Math.abs((box.left + box.right) / 2 - (pane.left + pane.right) / 2) < pw * 0.1;
  return inside && centred && (bh > ph * 0.6 || bw > pw * 0.6);
};
async function waitFitted(message) {
  const deadline = Date.now() + 10000;
  let last = null;
  while (Date.now() < deadline) {
    last = await graphBoxes();
    if (fitted(last)) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail(`${message}: ${JSON.stringify(last)}`);
}

describe("runs console across contexts", () => {
  before(async () => {
    home = await createHome({ seed: true });
    home.mutateState((s) => {
      addMalformedRuns(s);
      addTeamProjectRun(s);
    });
    ({ daemons, board } = await boardOnHome(home));
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    const opened = await board.exec(
      "const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence'); if (b) b.click(); return !!b;",
    );
    assert.ok(opened, "the Sequence sidebar entry");
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("runs of both contexts' projects are named, their chips grouped by context, and the launcher starts in the project's context", async () => {
    await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${V.runs.team}']")`, { timeout: 60000, message: "the team run's row" });
    await board.waitFor(`return document.querySelector("main tr[data-run-id='${V.runs.team}']")?.innerText.includes('Atlas API · Atlas team')`, {
      timeout: 20000,
      message: "the team project's label",
    });
    assert.match(await rowText(WORLD.runs.running), / · Personal/);
    assert.doesNotMatch(await board.exec("return document.querySelector('main table').innerText"), /removed · /);
    const chips = await board.exec("return document.querySelector(\"main [role=group][aria-label='project']\")?.innerText ?? ''");
    assert.match(chips, /Personal:/);
    assert.match(chips, /Atlas team:\s*Atlas API/);
    await board.screenshot("sequence-console-contexts");

    assert.ok(await click("main button", "New run"), "the New run button");
    await board.waitFor(`return [...document.querySelectorAll('main option')].some((o) => o.textContent === 'Atlas API · Atlas team')`, { message: "the team project in the launcher" });
    home.clearCalls();
    assert.ok(await setControl("Project", WORLD.projects.atlas));
    const listed = await callOf((c) => c.app === "sequence" && c.args[0] === "list" && c.args.includes("--project"), "the team project's sequence list");
    assert.deepEqual(listed.args, ["list", "--project", WORLD.projects.atlas, "--context", TEAM]);
    await board.waitFor(`return [...document.querySelectorAll('main option')].some((o) => o.value === 'code-task')`, { timeout: 20000, message: "the sequences of the team project" });
    assert.ok(await setControl("Sequence", "code-task"));
    await board.waitFor("return [...document.querySelectorAll('main label')].some((l) => l.textContent.trim() === 'Raw JSON')", { message: "the input form" });
    assert.ok(await press(board, "[...document.querySelectorAll('main label')].find((l) => l.textContent.trim() === 'Raw JSON')?.querySelector('input')"), "the Raw JSON switch");
    await board.waitFor("return !!document.querySelector(\"main textarea[aria-label='Sequence input (JSON)']\")", { message: "the raw input" });
    assert.ok(await enter(board, field("main textarea[aria-label='Sequence input (JSON)']"), '{"task": "Page the limits"}'));
    await board.screenshot("sequence-console-launcher-team-project");
    // The run starts with the input the box shows, also after the view was left and shown again.
    for (const view of ["Foreman", "Sequence", "Dispatch", "Sequence"]) {
      await board.exec(openView(view));
      await board.waitFor(`return document.querySelector('button[aria-label="${view}"]')?.getAttribute('aria-current') === 'page'`, { message: `the ${view} view` });
    }
    await board.waitFor("return document.querySelector(\"main textarea[aria-label='Sequence input (JSON)']\")?.value === '{\"task\": \"Page the limits\"}'", {
      message: "the typed input after the switches",
    });
    assert.ok(await click("main button", "Start run"), "the Start run button");
    const run = await callOf((c) => c.app === "sequence" && c.args[0] === "run", "the run to start");
    assert.deepEqual(run.args, ["run", "code-task", "--input", '{"task":"Page the limits"}', "--project", WORLD.projects.atlas, "--context", TEAM]);
    const started = home.readState().sequences.runs.find((r) => r.title === null && r.input?.task === "Page the limits");
    assert.equal(started?.contextId, TEAM);
  });

  test("a run printed without its sequence name is left out and counted; a step run without its keys shows as unreadable", async () => {
    await board.waitFor(mainHas("1 run could not be read"), { timeout: 20000, message: "the unreadable-run line" });
    assert.equal(await rowText(V.runs.nameless), null);
    assert.ok(await rowText(WORLD.runs.running), "the other runs stay");
    await board.screenshot("sequence-console-unreadable-run");
    await selectRun(V.runs.brokenStep);
    await board.waitFor(`return document.querySelector("${detail}")?.innerText.includes('unreadable step run')`, { timeout: 15000, message: "the unreadable step run" });
    const rows = await board.exec(`return [...document.querySelectorAll("${detail} section[aria-label='Steps'] tbody tr")].map((r) => r.innerText.split(/\\s+/)[0])`);
    assert.deepEqual(rows, ["plan", "unreadable", "implement"]);
    await board.exec(`document.querySelector("${detail} section[aria-label='Steps']").scrollIntoView({ block: "end" })`);
    await board.waitFor(`return !document.querySelector("${detail}")?.innerText.includes('Loading run')`, { message: "the detail to settle" });
    await board.screenshot("sequence-console-unreadable-step-run");
  });

  test("a failed runs refresh keeps the list and the open detail under its note; the next good read clears it", async () => {
    await selectRun(WORLD.runs.running);
    home.setFault("sequence runs", { code: 2, stderr: "run store is locked" });
    try {
      assert.ok(await click("main header button", "Refresh"), "the Refresh button");
      await board.waitFor("return document.querySelector('main [data-testid=refresh-note]')?.textContent.includes('run store is locked')", { timeout: 20000, message: "the refresh note" });
      assert.ok(await rowText(WORLD.runs.running), "the last good rows stay");
      assert.equal(await board.exec(`return !!document.querySelector("${detail}")`), true, "the open detail stays");
      await board.screenshot("sequence-console-refresh-failed-1280");
    } finally {
      home.setFault("sequence runs", null);
    }
    assert.ok(await click("main header button", "Refresh"), "the Refresh button");
    await board.waitFor("return !document.querySelector('main [data-testid=refresh-note]')", { timeout: 20000, message: "the note cleared" });
  });

  test("the run graph fits on open and on resize, raises no window errors, and its edge labels keep a 4.5:1 contrast at full opacity", async () => {
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await selectRun(WORLD.runs.paused);
    await board.waitFor(`return [...document.querySelectorAll("${detail} button")].some((b) => b.textContent.trim() === 'Graph' && !b.disabled)`, { timeout: 20000, message: "the Graph button" });
    await board.exec("window.__windowErrors = []; window.addEventListener('error', (e) => window.__windowErrors.push(String(e.message)));");
    assert.ok(await click(`${detail} button`, "Graph"));
    await board.waitFor(`return document.querySelectorAll('${dialog} .react-flow__node').length > 0`, { timeout: 30000, message: "the graph's cards" });
    await waitFitted("the graph fitted on open");
    await board.screenshot("sequence-console-graph-open");

    await board.driver.manage().window().setRect({ width: 1920, height: 1080 });
    await board.waitFor("return window.innerWidth > 1500", { message: "the window to grow" });
    await waitFitted("the graph fitted after the window grew");
    await board.screenshot("sequence-console-graph-resized");
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await board.exec("return window.__windowErrors"), []);

    const labels = await board.exec(`return [...document.querySelectorAll('${dialog} .sequence-graph-edge-label')].map((l) => l.textContent)`);
    assert.ok(labels.includes("approve") && labels.includes("revise"), JSON.stringify(labels));
    const found = await axeFindings(board, dialog);
    assert.deepEqual(found.filter((f) => f.id === "color-contrast"), []);
    // axe-core's contrast rule counts text over the canvas as out of its reach, so each label is
    // measured the way the rule measures: its colour on its own opaque background, at full opacity.
    const measured = await board.exec(`
      const channel = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      const rgba = (text) => text.match(/[\\d.]+/g).map(Number);
      const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
      return [...document.querySelectorAll('${dialog} .sequence-graph-edge-label')].map((el) => {
        const style = getComputedStyle(el);
        const [fg, bg] = [rgba(style.color), rgba(style.backgroundColor)];
        let opacity = 1;
        for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
        const [hi, lo] = [luminance(fg), luminance(bg)].sort((a, b) => b - a);
        return { text: el.textContent, ratio: Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100, opaque: (bg[3] ?? 1) === 1 && (fg[3] ?? 1) === 1, opacity };
      });`);
    assert.ok(measured.length >= 2, JSON.stringify(measured));
    for (const label of measured) assert.ok(label.ratio >= 4.5 && label.opaque && label.opacity === 1, JSON.stringify(label));
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.exec(`document.querySelector('${dialog}').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  });
});
