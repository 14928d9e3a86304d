// The library view on the real executable against the stand-in.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { LIBRARY } from "../standin/lib/world/library.js";
import { enter } from "./lib/operator.js";

const view = "document.querySelector('[data-testid=library-view]')";
const viewText = `(${view}?.textContent ?? '')`;
const rowIds = `[...(${view}?.querySelectorAll('[data-document-id]') ?? [])].map((r) => r.dataset.documentId)`;
const clickButton = (label, scope = view) =>
  `[...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === '${label}').click()`;
const clickRow = (id) => `${view}.querySelector('[data-document-id="${id}"]').click()`;
const detail = `${view}.querySelector('section[aria-label="Library document"]')`;
const inView = (selector) => `${view}.querySelector(${JSON.stringify(selector)})`;
const contextSelect = "select:has(option[value=\"all\"])";
const seeded = ["f1000000-0000-4000-8000-000000000001", "f1000000-0000-4000-8000-000000000002", "f1000000-0000-4000-8000-000000000003", ...Object.values(LIBRARY)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("library view", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
    await board.exec("document.querySelector('button[aria-label=Library]').click()");
    await board.waitFor(`return ${rowIds}.length >= ${seeded.length}`, { timeout: 90000, message: "the documents" });
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("lists the documents of both contexts, and axe-core finds nothing serious", async () => {
    assert.deepEqual([...(await board.exec(`return ${rowIds}`))].sort(), [...seeded].sort());
    // The view holds the context filter, so the header shows none of its own.
    assert.equal(await board.exec(`return document.querySelectorAll('${contextSelect}').length`), 1);
    assert.match(await board.exec(`return ${viewText}`), /Release runbook.*board/i);
    await board.screenshot("library");
    assert.deepEqual(await seriousFindings(board, "[data-testid=library-view]"), []);
  });

  test("an HTML document is cleaned, kept in its own box and loads nothing from elsewhere", async () => {
    await board.exec(clickRow(LIBRARY.hostile));
    // DOMPurify's cleaned markup stands in a shadow root of its own.
    const content = `${detail}?.querySelector('[data-testid=library-html-document]')?.shadowRoot?.querySelector('[data-testid=library-html-content]')`;
    await board.waitFor(`return ${content}?.textContent.includes('Incident report')`, { timeout: 30000, message: "the HTML document" });
    await board.waitFor(`return [...${content}.querySelectorAll('img')].every((i) => i.complete)`, { timeout: 10000, message: "the image settled" });
    const found = await board.exec(`const body = ${content};
      return { hostile: !!body.querySelector('script, [onclick]'), pwned: window.__libraryPwned === true,
        link: !!body.querySelector('a[href="https://example.com/incident"]'), shown: getComputedStyle(document.body).display,
        remoteLoaded: [...body.querySelectorAll('img')].some((i) => i.naturalWidth > 0) };`);
    // The document's own style sheet stays inside its box: the page is shown; the CSP loads no remote image.
    assert.deepEqual(found, { hostile: false, pwned: false, link: true, shown: "block", remoteLoaded: false });
    await board.waitFor(`return !!${detail}.querySelector('button[aria-label="Copy document markdown"]')`, { timeout: 30000, message: "the copy button" });
    await board.screenshot("library-detail-html");
    await board.exec(clickRow(LIBRARY.runbook));
    await board.waitFor(`return !!${detail}?.querySelector('table')`, { timeout: 30000, message: "the Markdown table" });
    assert.equal(await board.exec(`return !!${detail}.querySelector('script, img') || window.__libraryPwned === true`), false);
    await board.screenshot("library-detail");
  });

  test("a document created in the personal context appears, and Remove takes it away", async () => {
    assert.ok(await enter(board, inView(contextSelect), WORLD.contexts.personal));
    await board.waitFor(`return !${rowIds}.includes('${LIBRARY.teamRule}') && ${rowIds}.length > 0`, { timeout: 30000, message: "the personal documents" });
    await board.exec(clickButton("New document"));
    await board.waitFor(`return !!${view}.querySelector('input[placeholder="Document title"]')`, { message: "the create form" });
    assert.ok(await enter(board, inView('input[placeholder="Document title"]'), "Deploy checklist"));
    assert.ok(await enter(board, inView('textarea[placeholder="Document body…"]'), "1. Tag\n2. Publish\n"));
    assert.ok(await enter(board, inView('input[placeholder="e.g. auth, rfc"]'), " deploy , ops "));
    await board.waitFor(`return ${view}.querySelector('input[placeholder="e.g. auth, rfc"]').value === ' deploy , ops '`, { message: "the typed tags" });
    await board.screenshot("library-form");
    await board.exec(clickButton("Create document"));
    await board.waitFor(`return ${viewText}.includes('Deploy checklist') && !${view}.querySelector('input[placeholder="Document title"]')`, { timeout: 30000, message: "the new document" });
    const made = home.readState().library.find((d) => d.title === "Deploy checklist");
    assert.deepEqual([made.contextId, made.tags, made.body], [WORLD.contexts.personal, ["deploy", "ops"], "1. Tag\n2. Publish\n"]);
    const add = home.calls().find((c) => c.app === "library" && c.args[0] === "add");
    assert.equal(add.context, WORLD.contexts.personal);
    assert.ok(add.args.includes("--body-file"), "the body travels in a file");

    await board.exec(clickRow(made.id));
    await board.waitFor(`return ${detail}?.textContent.includes('Publish')`, { timeout: 30000, message: "the new document's detail" });
    await board.exec(clickButton("Remove", detail));
    // A confirmation is a second, deliberate press: one right after the arming press is not taken.
    await new Promise((r) => setTimeout(r, 600));
    await board.exec(clickButton("Confirm remove?", detail));
    await board.waitFor(`return !${rowIds}.includes('${made.id}')`, { timeout: 30000, message: "the document gone" });
    assert.equal(home.readState().library.some((d) => d.id === made.id), false);
    assert.ok(await enter(board, inView(contextSelect), "all"));
    await board.waitFor(`return ${rowIds}.includes('${LIBRARY.teamRule}')`, { timeout: 30000, message: "all contexts again" });
  });

  test("a search shows scored hits with their snippets; one with no hits says so; a failed refresh keeps the documents with its note", async () => {
    assert.ok(await enter(board, inView('input[placeholder="Search documents…"]'), "release"));
    await board.waitFor(`return ${viewText}.includes('score ') && !!${view}.querySelector('mark')`, { timeout: 30000, message: "the hits" });
    assert.ok((await board.exec(`return ${rowIds}`)).includes(LIBRARY.runbook));
    await board.screenshot("library-search");
    assert.ok(await enter(board, inView('input[placeholder="Search documents…"]'), "zebra quartz"));
    await board.waitFor(`return ${viewText}.includes('No documents match.')`, { timeout: 30000, message: "the empty search" });
    await board.screenshot("library-empty");
    assert.ok(await enter(board, inView('input[placeholder="Search documents…"]'), ""));
    await board.waitFor(`return ${rowIds}.length >= ${seeded.length}`, { timeout: 30000, message: "the listing again" });
    home.setFault("library list", { code: 2, stderr: "library store is locked" });
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return ${viewText}.includes('library list failed, ') && ${viewText}.includes('library store is locked')`, {
      timeout: 30000,
      message: "the refresh note",
    });
    assert.ok((await board.exec(`return ${rowIds}`)).length >= seeded.length, "the documents stay");
    const rect = await board.driver.manage().window().getRect();
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.screenshot("library-refresh-failed-1280");
    await board.driver.manage().window().setRect({ width: rect.width, height: rect.height });
    home.setFault("library list", null);
    await board.exec(clickButton("Refresh"));
    // The documents stayed; the next good read clears the note.
    await board.waitFor(`return !${viewText}.includes('library list failed')`, { timeout: 30000, message: "the note cleared" });
  });

  test("the view starts no library program while idle, shown or hidden", async () => {
    home.clearCalls();
    await sleep(30000);
    const shown = home.calls().filter((c) => c.app === "library").length;
    await board.exec("document.querySelector('button[aria-label=Foreman]').click()");
    home.clearCalls();
    await sleep(20000);
    const hidden = home.calls().filter((c) => c.app === "library").length;
    console.log(`[idle] library programs: ${shown} in 30 s shown, ${hidden} in 20 s hidden`);
    assert.deepEqual([shown, hidden], [0, 0]);
  });
});
