// The sequence designer against the stand-in, in one board session (and a
// restart): the catalogue, the editor's validation gate and save, and an
// authoring turn whose draft and record outlive the board.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { createHome, startDaemons } from "../standin/harness.js";
import { SEQUENCE_DESIGN_WORLD as D } from "../standin/lib/world/sequence-design.js";
import { seriousFindings } from "./lib/axe.js";
import { launchBoard, makeUserDirs } from "./lib/board.js";
import { clickByText } from "./lib/click.js";
import { openView } from "./lib/page-scripts.js";

let home;
let daemons;
let board;

const editorSelector = `[aria-label="${D.user} editor"]`;
const sourceSelector = `${editorSelector} .cm-content`;
const editorHas = (t) => `return !!document.querySelector(${JSON.stringify(editorSelector)})?.innerText.includes(${JSON.stringify(t)})`;
const sourceText = () => board.exec(`return document.querySelector(${JSON.stringify(sourceSelector)})?.innerText ?? ""`);
const click = (selector, label) => clickByText(board, selector, label);
const sequenceCalls = (verb) => home.calls().filter((c) => c.app === "sequence" && c.args[0] === verb);

// Leaves for another view and comes back: the designer is hidden and shown again.
async function switchAwayAndBack() {
  await board.exec(openView("Foreman"));
  await board.waitFor(`return document.querySelector('button[aria-label="Foreman"]')?.getAttribute('aria-current') === 'page'`, { message: "another view" });
  await board.exec(openView("Sequence Design"));
  await new Promise((r) => setTimeout(r, 500));
}

async function openDesigner() {
  await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
  const opened = await board.exec(
    "const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence Design'); if (b) b.click(); return !!b;",
  );
  assert.ok(opened, "the Sequence Design sidebar entry");
  await board.waitFor(`return !!document.querySelector('main tr[data-row-key="global:${D.user}"]')`, { timeout: 30000, message: "the catalogue" });
}

async function openSequence() {
  await board.exec(`document.querySelector('main tr[data-row-key="global:${D.user}"]').click()`);
  await board.waitFor(`return !!document.querySelector(${JSON.stringify(sourceSelector)})?.innerText.includes("name: ${D.user}")`, {
    timeout: 20000,
    message: "the sequence's source in the editor",
  });
}

// Keys go through the actions API: the editor takes no element-level keys.
async function typeAtEnd(text) {
  await board.driver.findElement(By.css(sourceSelector)).click();
  await board.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys(text).perform();
}

// A moment for the window to paint what the page just rendered.
async function shoot(name) {
  await new Promise((r) => setTimeout(r, 400));
  await board.screenshot(name);
}

async function launch() {
  board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
  await openDesigner();
}

// The first authoring job the daemon holds whose id is not among those given.
async function authoringJob(known = new Set()) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const found = home.readState().dispatch.jobs.find((j) => j.payload?.project?.name === "sequence-authoring" && !known.has(j.id));
    if (found) return found;
    if (Date.now() > deadline) throw new Error("no authoring job reached the daemon");
    await new Promise((r) => setTimeout(r, 100));
  }
}

const post = (route, body) =>
  fetch(`${daemons.dispatch.url}${route}`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-orlim-daemon-token": home.token },
    body: JSON.stringify(body),
  });

describe("sequence designer", () => {
  before(async () => {
    home = await createHome({ seed: true });
    daemons = await startDaemons(home);
    await launch();
  });

  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
  });

  test("the catalogue lists every kind of sequence, and the editor shows a source and its graph", async () => {
    const rows = await board.exec("return [...document.querySelectorAll('main tr[data-row-key]')].map((r) => r.dataset.rowKey)");
    for (const key of [`global:${D.user}`, `global:${D.system}`, "builtin:code-task", "global:docs-refresh"]) assert.ok(rows.includes(key), `${key} in ${rows}`);
    assert.ok(rows.indexOf("builtin:code-task") > rows.indexOf(`global:${D.user}`), "built-in rows come last");
    await openSequence();
    await shoot("sequence-design-editor");
    const findings = await seriousFindings(board, "main");
    assert.deepEqual(findings, [], "serious accessibility findings on the designer");

    assert.ok(await click(`${editorSelector} [role=tab]`, "Graph"), "the Graph tab");
    await board.waitFor(`return document.querySelectorAll('${editorSelector} .react-flow__node').length >= 3`, {
      timeout: 30000,
      message: "the graph's nodes",
    });
    await shoot("sequence-design-graph");
    assert.ok(await click(`${editorSelector} [role=tab]`, "YAML"));
  });

  test("a system sequence opens read-only with no Delete", async () => {
    await board.exec(`document.querySelector('main tr[data-row-key="global:${D.system}"]').click()`);
    const systemEditor = `[aria-label="${D.system} editor"]`;
    await board.waitFor(`return !!document.querySelector('${systemEditor} .cm-content')?.innerText.includes("owner: system")`, {
      timeout: 20000,
      message: "the system sequence's source",
    });
    const state = await board.exec(
      `const panel = document.querySelector('${systemEditor}');
       const buttons = [...panel.querySelectorAll('button')];
       return {
         editable: panel.querySelector('.cm-content').getAttribute('contenteditable'),
         del: buttons.some((b) => b.textContent.trim() === 'Delete'),
         save: buttons.find((b) => b.textContent.trim() === 'Save')?.disabled,
       };`,
    );
    assert.deepEqual(state, { editable: "false", del: false, save: true });
  });

  test("a failed catalogue refresh keeps the rows and the open editor under its note; the next good read clears it", async () => {
    const rows = () => board.exec("return document.querySelectorAll('main tr[data-row-key]').length");
    const before = await rows();
    // Hidden views stay mounted: the Refresh of the one on screen.
    const refresh = () =>
      board.exec(
        "const b = [...document.querySelectorAll('main header button')].find((x) => x.textContent.trim() === 'Refresh' && x.checkVisibility() && !x.disabled); b?.click(); return !!b;",
      );
    home.setFault("sequence list", { code: 2, stderr: "sequence store is locked" });
    try {
      assert.ok(await refresh(), "the Refresh button");
      await board.waitFor("return !!document.querySelector('main [data-testid=refresh-note]')", { timeout: 20000, message: "the refresh note" });
      assert.match(await board.exec("return document.querySelector('main [data-testid=refresh-note]').textContent"), /^Refreshing the sequences failed, showing the last list: .*sequence store is locked/);
      assert.equal(await rows(), before, "the last good rows stay");
      assert.equal(await board.exec("return !!document.querySelector('main [aria-label$=\" editor\"] .cm-content')"), true, "the open editor stays");
      await board.driver.manage().window().setRect({ width: 1280, height: 800 });
      await shoot("sequence-design-refresh-failed-1280");
    } finally {
      home.setFault("sequence list", null);
    }
    assert.ok(await refresh(), "the Refresh button");
    await board.waitFor("return !document.querySelector('main [data-testid=refresh-note]')", { timeout: 20000, message: "the note cleared" });
  });

  test("a broken source fails validation on Save and no edit reaches the program; the fixed one saves", async () => {
    await openSequence();
    home.clearCalls();
    await typeAtEnd("\nbroken: [");
    assert.ok(await click(`${editorSelector} button`, "Save"), "Save");
    await board.waitFor(`return !!document.querySelector('${editorSelector} [role=alert]')?.innerText.includes("${D.user}:")`, {
      message: "the validation error naming the sequence",
    });
    const message = await board.exec(`return document.querySelector('${editorSelector} [role=alert]').innerText`);
    assert.doesNotMatch(message, /orlim-sequence-[0-9a-f-]+\.txt/, "the staged file's name is replaced");
    await shoot("sequence-design-invalid");
    assert.equal(sequenceCalls("validate").length, 1);
    assert.equal(sequenceCalls("edit").length, 0);

    await board.driver.actions().sendKeys(...Array.from("broken: [", () => Key.BACK_SPACE), "# checked by the designer test").perform();
    assert.ok(await click(`${editorSelector} button`, "Save"), "Save again");
    await board.waitFor(`return document.body.innerText.includes("Saved ${D.user}")`, { message: "the saved toast" });
    await board.waitFor(editorHas("compiles"), { message: "the compiles mark" });
    assert.equal(sequenceCalls("edit").length, 1);
    const saved = home.readState().sequences.definitions.find((d) => d.name === D.user && d.origin.kind === "global");
    assert.match(saved.source, /# checked by the designer test\n?$/);
  });

  test("an authoring turn's agent writes the draft and the editor shows it", async () => {
    assert.ok(await click(`${editorSelector} [role=tab]`, "Chat"), "the Chat tab");
    await board.waitFor(editorHas("Nothing asked yet."), { timeout: 20000, message: "the empty conversation" });
    const request = await board.driver.findElement(By.css(`${editorSelector} textarea`));
    await request.sendKeys("Add a closing summary comment");
    assert.ok(await click(`${editorSelector} button`, "Send"), "Send");
    const job = await authoringJob();
    assert.equal(job.priority, 1);
    assert.equal(job.force, true);
    const draftDir = job.payload.project.workingDir;
    assert.ok(draftDir.startsWith(path.join(home.orlimHome, "sequence-drafts")), draftDir);
    // The sample world's running jobs can fill every slot, so the queued line may carry the daemon's reason.
    await board.waitFor(editorHas("Queued: "), { message: "the queued turn" });
    await shoot("sequence-design-turn-queued");

    const current = fs.readFileSync(path.join(draftDir, "draft.yaml"), "utf8");
    assert.match(current, /# checked by the designer test/, "the editor's text was written into the draft");
    const playing = post(`/__test/jobs/${job.id}/author`, {
      yaml: `${current.trimEnd()}\n# summary: posted when the run ends\n`,
      summary: "Added a closing summary comment at the end.",
      intervalMs: 700,
    });
    await board.waitFor(editorHas("Working: Write"), { timeout: 20000, message: "the running turn's transcript" });
    await shoot("sequence-design-turn-running");
    assert.equal((await playing).status, 200);
    await board.waitFor(editorHas("Added a closing summary comment at the end."), { timeout: 20000, message: "the agent's summary" });
    await board.waitFor(editorHas("Revert this turn"), { timeout: 20000, message: "the finished turn" });
    await shoot("sequence-design-chat");
    assert.ok(await click(`${editorSelector} [role=tab]`, "YAML"));
    await board.waitFor(`return document.querySelector(${JSON.stringify(sourceSelector)})?.innerText.includes("# summary: posted when the run ends")`, {
      message: "the agent's text in the editor",
    });
    await board.waitFor(editorHas("unsaved"), { message: "the unsaved mark" });
  });

  test("the Parameters tab binds an input field and the YAML tab shows the rewritten line", async () => {
    assert.ok(await click(`${editorSelector} [role=tab]`, "Parameters"), "the Parameters tab");
    const select = `${editorSelector} section select`;
    await board.waitFor(`return !!document.querySelector(${JSON.stringify(select)})`, { message: "the topic field's binding" });
    await board.exec(
      `const select = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "default");
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      select,
    );
    await board.waitFor(editorHas("Prefilled in the run form"), { message: "the default mode's hint" });
    await board.driver.findElement(By.css(`${editorSelector} section input`)).sendKeys("flaky tests");
    await shoot("sequence-design-parameters");
    const findings = await seriousFindings(board, editorSelector);
    assert.deepEqual(findings, [], "serious accessibility findings on the Parameters tab");
    assert.ok(await click(`${editorSelector} [role=tab]`, "YAML"));
    await board.waitFor(`return document.querySelector(${JSON.stringify(sourceSelector)})?.innerText.includes("topic: {type: string, default: flaky tests}")`, {
      message: "the bound field in the source",
    });
    assert.match(await sourceText(), /# summary: posted when the run ends/, "the rest of the text is kept");
  });

  test("unsaved text, its mark and the open tab outlive a switch to another view", async () => {
    assert.ok(await click(`${editorSelector} [role=tab]`, "Parameters"), "the Parameters tab");
    const reads = sequenceCalls("source").length;
    await switchAwayAndBack();
    await board.waitFor(editorHas("unsaved"), { message: "the unsaved mark" });
    const tab = await board.exec(`return document.querySelector('${editorSelector} [role=tab][aria-selected=true]')?.textContent.trim()`);
    assert.equal(tab, "Parameters");
    assert.equal(sequenceCalls("source").length, reads, "the source is not read again");
    assert.ok(await click(`${editorSelector} [role=tab]`, "YAML"));
    assert.match(await sourceText(), /topic: \{type: string, default: flaky tests\}/);
    assert.match(await sourceText(), /# summary: posted when the run ends/);
  });

  test("after a restart the draft and its turn are found again", async () => {
    await board.close();
    await launch();
    await openSequence();
    assert.ok(await click(`${editorSelector} [role=tab]`, "Chat"), "the Chat tab");
    await board.waitFor(editorHas("Add a closing summary comment"), { timeout: 20000, message: "the earlier request" });
    await board.waitFor(editorHas("Added a closing summary comment at the end."), { message: "the earlier summary" });
    const drafts = fs.readdirSync(path.join(home.orlimHome, "sequence-drafts"));
    assert.equal(drafts.length, 1, `one draft kept: ${drafts}`);
    const session = JSON.parse(fs.readFileSync(path.join(home.orlimHome, "sequence-drafts", drafts[0], "session.json"), "utf8"));
    assert.deepEqual(session.turns.map((t) => t.outcome), ["ok"]);
    assert.equal(session.target.name, D.user);
  });

  test("a clean agent turn on a new draft enables Accept, and Accept installs what the agent wrote", async () => {
    const known = new Set(home.readState().dispatch.jobs.map((j) => j.id));
    const panel = "[aria-label='Author with agent']";
    const panelHas = (t) => `return !!document.querySelector(${JSON.stringify(panel)})?.innerText.includes(${JSON.stringify(t)})`;
    assert.ok(await click("main button", "Author with agent"), "the Author with agent button");
    await board.waitFor(panelHas("my-sequence"), { timeout: 20000, message: "the new draft" });
    assert.ok(await click(`${panel} [role=tab]`, "Chat"), "the Chat tab");
    await board.waitFor(panelHas("Nothing asked yet."), { timeout: 20000, message: "the empty conversation" });
    await board.driver.findElement(By.css(`${panel} textarea`)).sendKeys("Name it agent-made");
    // The open draft, its tab and the request typed in it stay through a switch to another view.
    await switchAwayAndBack();
    // Long enough for a list of the drafts, were one made on the return, to land.
    for (const until = Date.now() + 2000; Date.now() < until; await new Promise((r) => setTimeout(r, 200))) {
      assert.equal(await board.exec(panelHas("Resume")), false, "no drafts chooser");
    }
    assert.equal(await board.exec(`return document.querySelector(${JSON.stringify(`${panel} textarea`)})?.value`), "Name it agent-made");
    assert.ok(await click(`${panel} button`, "Send"), "Send");
    const job = await authoringJob(known);
    const current = fs.readFileSync(path.join(job.payload.project.workingDir, "draft.yaml"), "utf8");
    const written = current.replace(/^name: .*$/m, "name: agent-made");
    const played = await post(`/__test/jobs/${job.id}/author`, { yaml: written, summary: "Renamed the draft to agent-made." });
    assert.equal(played.status, 200);
    await board.waitFor(panelHas("Renamed the draft to agent-made."), { timeout: 20000, message: "the agent's summary" });
    // The turn's own validation is the clean one: no Validate click between it and Accept.
    await board.waitFor(panelHas("compiles"), { timeout: 20000, message: "the compiles mark" });
    const accept = `[...document.querySelectorAll("${panel} button")].find((b) => b.textContent.trim() === "Accept")`;
    assert.equal(await board.exec(`return ${accept}.disabled`), false, "Accept is enabled");
    await shoot("sequence-design-author-compiles");
    home.clearCalls();
    await board.exec(`${accept}.click()`);
    await board.waitFor(`return document.body.innerText.includes("Created agent-made")`, { timeout: 20000, message: "the created toast" });
    assert.equal(sequenceCalls("create").length, 1);
    const made = home.readState().sequences.definitions.find((d) => d.name === "agent-made");
    assert.equal(made?.source, written);
  });
});
