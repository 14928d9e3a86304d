// Actions pressed twice on the real window against the stand-in, in one board
// session: a double click on Start run, on a gate's action and on a schedule's
// Pause each start one program run; Enter in a charter field starts the Deputy
// with the value it shows; typing while Validate runs leaves Accept disabled.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { createHome, WORLD } from "../standin/harness.js";
import { CONSOLES } from "../standin/lib/world/consoles.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { enter, press, waitForCall } from "./lib/operator.js";
import { labelled, openView } from "./lib/page-scripts.js";

let home;
let daemons;
let board;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const buttonIn = (scope, label) => `[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((b) => b.textContent.trim() === ${JSON.stringify(label)})`;
const runsOf = (app, verb) => home.calls().filter((c) => c.app === app && c.args[0] === verb);

async function show(view) {
  await board.exec(openView(view));
  await board.waitFor(`return document.querySelector('button[aria-label="${view}"]')?.getAttribute('aria-current') === 'page'`, { message: `the ${view} view` });
}

// A real double click on the button: two presses of one gesture, once the
// panel around it has drawn its parts (a part landing late moves the button,
// and the presses would fall where it was).
async function doubleClick(scope, label) {
  const where = `(() => {
    const b = ${buttonIn(scope, label)};
    const panel = document.querySelector(${JSON.stringify(scope)});
    if (!b || !panel || panel.innerText.includes("Loading")) return null;
    const r = b.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height, panel.innerText.length].join(" ");
  })()`;
  let last = null;
  for (let same = 0, deadline = Date.now() + 30_000; same < 3; ) {
    const now = await board.exec(`return ${where}`);
    same = now !== null && now === last ? same + 1 : 0;
    last = now;
    assert.ok(Date.now() < deadline, `the ${label} button's panel never settled (${now})`);
    await pause(250);
  }
  const button = await board.exec(`return ${buttonIn(scope, label)} ?? null`);
  assert.ok(button, `the ${label} button`);
  await board.driver.actions().doubleClick(button).perform();
}

// Holds the command's runs while `during` looks at the busy window, then lets them answer.
async function held(key, during) {
  home.hang(key);
  try {
    await during();
  } finally {
    home.release(key);
  }
}

// A run answered late would still be counted: wait a moment past the first.
const settled = () => pause(1500);

// The field of the form field whose label starts with the text, in `main`.
const control = (labelStart) => `(() => {
  const label = [...document.querySelectorAll('main label')].find((l) => l.textContent.trim().startsWith(${JSON.stringify(labelStart)}));
  return label && (label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('select, input, textarea'));
})()`;

describe("actions pressed twice", () => {
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a double click on Start run starts one run", async () => {
    await show("Sequence");
    await board.waitFor(`return ${buttonIn("main", "New run")}?.disabled === false`, { timeout: 60000, message: "the New run button" });
    await board.exec(`${buttonIn("main", "New run")}.click()`);
    await board.waitFor(`return !!${control("Project")}`, { message: "the launcher" });
    assert.ok(await enter(board, control("Project"), WORLD.projects.board));
    await board.waitFor("return [...document.querySelectorAll('main option')].some((o) => o.value === 'code-task')", { timeout: 30000, message: "the sequences" });
    assert.ok(await enter(board, control("Sequence"), "code-task"));
    await board.waitFor("return [...document.querySelectorAll('main label')].some((l) => l.textContent.trim() === 'Raw JSON')", { message: "the input form" });
    assert.ok(await press(board, "[...document.querySelectorAll('main label')].find((l) => l.textContent.trim() === 'Raw JSON')?.querySelector('input')"));
    assert.ok(await enter(board, "document.querySelector(\"main textarea[aria-label='Sequence input (JSON)']\")", '{"task": "Started once"}'));
    home.clearCalls();
    await held("sequence run", async () => {
      await doubleClick("main", "Start run");
      await board.waitFor(`return ${buttonIn("main form", "Start run")}?.disabled === true`, { message: "Start run busy" });
      await board.screenshot("actions-start-run-busy");
    });
    await waitForCall(home, (c) => c.app === "sequence" && c.args[0] === "run", "the run");
    await settled();
    assert.equal(runsOf("sequence", "run").length, 1, JSON.stringify(runsOf("sequence", "run")));
  });

  test("a double click on a gate's action sends one acknowledgement", async () => {
    const detail = "[aria-label='Run detail']";
    await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${WORLD.runs.paused}']")`, { timeout: 60000, message: "the paused run's row" });
    await board.exec(`document.querySelector("main tr[data-run-id='${WORLD.runs.paused}']").click()`);
    await board.waitFor(`return !!${buttonIn(detail, "Approve")}`, { timeout: 20000, message: "the gate's Approve" });
    home.clearCalls();
    await held("sequence ack", async () => {
      await doubleClick(detail, "Approve");
      await board.waitFor(`return ${buttonIn(detail, "Approve")}?.disabled !== false`, { message: "Approve busy" });
      await board.screenshot("actions-gate-busy");
    });
    await waitForCall(home, (c) => c.app === "sequence" && c.args[0] === "ack", "the acknowledgement");
    await settled();
    assert.equal(runsOf("sequence", "ack").length, 1, JSON.stringify(runsOf("sequence", "ack")));
  });

  test("a double click on a schedule's Pause pauses it once, and the detail then offers Resume", async () => {
    const detail = "[aria-label='Schedule detail']";
    await show("Scheduler");
    const row = `document.querySelector('[data-testid=scheduler-view] tr[data-schedule-id="${CONSOLES.schedules.nightly}"]')`;
    await board.waitFor(`return !!${row}`, { timeout: 60000, message: "the schedules" });
    await board.exec(`${row}.click()`);
    await board.waitFor(`return !!${buttonIn(detail, "Pause")}`, { timeout: 20000, message: "the schedule's Pause" });
    home.clearCalls();
    await held("scheduler pause", async () => {
      await doubleClick(detail, "Pause");
      await board.waitFor(`return ${buttonIn(detail, "Pause…")}?.disabled === true`, { message: "Pause busy" });
      await board.screenshot("actions-scheduler-pause-busy");
    });
    await board.waitFor(`return !!${buttonIn(detail, "Resume")}`, { timeout: 30000, message: "Resume offered" });
    await settled();
    assert.equal(runsOf("scheduler", "pause").length, 1, JSON.stringify(runsOf("scheduler", "pause")));
  });

  test("Enter in a charter field starts the Deputy once with the value typed there", async () => {
    const form = "[data-testid=deputy-start-form]";
    await show("Deputy");
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'none'", { timeout: 60000, message: "the start form" });
    await board.waitFor(`return !!${labelled(form, "Project")}?.querySelector('option')`, { timeout: 60000, message: "the projects" });
    assert.ok(await enter(board, labelled(form, "Goal"), "Keep main green"));
    assert.ok(await enter(board, labelled(form, "Spend ceiling"), "12.5"));
    home.clearCalls();
    // A doubled Enter in the field, which still has the focus: its text never left it by a blur.
    const ceiling = await board.exec(`return ${labelled(form, "Spend ceiling")}`);
    await ceiling.sendKeys(Key.ENTER, Key.ENTER);
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'ready'", { timeout: 60000, message: "the new deputy" });
    await settled();
    const starts = runsOf("deputy", "start");
    assert.equal(starts.length, 1, JSON.stringify(starts));
    const args = starts[0].args;
    assert.equal(args[args.indexOf("--spend-ceiling-usd") + 1], "12.5", args.join(" "));
  });

  test("typing while Validate runs leaves Accept disabled; a validation of the text shown enables it", async () => {
    const panel = "[aria-label='Author with agent']";
    const accept = buttonIn(panel, "Accept");
    const panelHas = (t) => `return !!document.querySelector(${JSON.stringify(panel)})?.innerText.includes(${JSON.stringify(t)})`;
    await show("Sequence Design");
    await board.waitFor(`return !!${buttonIn("main", "Author with agent")}`, { timeout: 60000, message: "the Author with agent button" });
    await board.exec(`${buttonIn("main", "Author with agent")}.click()`);
    await board.waitFor(`return !!${buttonIn(panel, "Validate")}`, { timeout: 20000, message: "the new draft" });
    home.clearCalls();
    await held("sequence validate", async () => {
      await board.exec(`${buttonIn(panel, "Validate")}.click()`);
      await board.waitFor(`return ${buttonIn(panel, "Validate")}?.disabled === true`, { message: "Validate busy" });
      // Keys go through the actions API: the editor takes no element-level keys.
      await board.driver.findElement(By.css(`${panel} .cm-content`)).click();
      await board.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys("\n# typed while it validates").perform();
      await board.screenshot("actions-validate-busy");
    });
    await waitForCall(home, (c) => c.app === "sequence" && c.args[0] === "validate", "the validation");
    await settled();
    assert.equal(await board.exec(`return ${accept}.disabled`), true, "Accept stays disabled");
    assert.equal(await board.exec(panelHas("compiles")), false, "no compiles mark on the edited text");
    await board.exec(`${buttonIn(panel, "Validate")}.click()`);
    await board.waitFor(panelHas("compiles"), { timeout: 20000, message: "the compiles mark" });
    assert.equal(await board.exec(`return ${accept}.disabled`), false, "Accept enabled");
  });
});
