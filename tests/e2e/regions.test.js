// Faults stay where they arise, against the stand-in: a usage report with a
// null meter leaves every view working and the header saying why; an image
// map's area in an HTML document opens through open-URL routing and the board
// stays as it was. One board session.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createHome } from "../standin/harness.js";
import { until } from "../standin/lib/until.js";
import { activeView } from "./lib/layout.js";
import { enter } from "./lib/operator.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

const VIEWS = ["Foreman", "Scheduler", "Deputy", "Sequence", "Dispatch", "Brain", "Memory", "Library", "Code Index", "Ideas", "Sequence Design", "Projects", "Messaging", "Usage", "Settings"];
const MAP_DOCUMENT = "f1000000-0000-4000-8000-0000000000a1";
const AREA_URL = "https://example.com/harbour-pier";

// An HTML document whose image map has an area to another site and one to the board's own page.
const mapBody = [
  "<h2>Harbour map</h2>",
  '<map name="harbour">',
  `<area shape="rect" coords="0,0,100,100" href="${AREA_URL}" alt="Pier">`,
  '<area shape="rect" coords="100,0,200,100" href="/" alt="Board page">',
  "</map>",
  '<img usemap="#harbour" alt="harbour chart" width="200" height="100">',
].join("\n");

const headerText = "(document.querySelector('[data-testid=board-root] header')?.textContent ?? '')";
// The failure line of any region that failed, anywhere in the window.
const failedRegions = "return [...document.querySelectorAll('[role=alert]')].map((e) => e.textContent).filter((t) => t.includes('stopped working'))";
const detail = `${activeView}?.querySelector('section[aria-label="Library document"]')`;
const area = (alt) => `${detail}?.querySelector('[data-testid=library-html-document]')?.shadowRoot?.querySelector('area[alt="${alt}"]')`;

describe("regions", () => {
  let home;
  let daemons;
  let board;
  let opened;

  before(async () => {
    home = await createHome({ seed: true });
    // The desktop's opener records what it is given.
    const fakeBin = path.join(home.dir, "fake-bin");
    opened = path.join(home.dir, "opened.txt");
    fs.mkdirSync(fakeBin);
    fs.writeFileSync(path.join(fakeBin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${opened}"\n`, { mode: 0o755 });
    home.env.PATH = `${fakeBin}${path.delimiter}${home.env.PATH}`;
    home.mutateState((s) => {
      s.usage.snapshots[0].meters[1] = null;
      const stamp = new Date().toISOString();
      s.library.push({
        id: MAP_DOCUMENT, title: "Harbour map", category: "note", format: "html", scope: "global", projectId: null, tags: [], sourcePath: null,
        body: mapBody, createdAt: stamp, updatedAt: stamp, contextId: s.library[0].contextId,
      });
    });
    ({ daemons, board } = await boardOnHome(home));
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a null meter leaves every view working, and the header says a meter could not be read", async () => {
    await board.waitFor(`return ${headerText}.includes('usage: 1 meter could not be read')`, { timeout: 60000, message: "the header's note" });
    // The meters it could read stand beside the note.
    assert.ok(await board.exec("return !!document.querySelector('[data-testid=usage-chips] [data-chip]')"), "the readable meters' chips");
    await board.screenshot("regions-null-meter-header");
    for (const label of VIEWS) {
      await board.exec(`document.querySelector('button[aria-label="${label}"]').click()`);
      await board.waitFor(`return !!${activeView}?.querySelector('h1')`, { timeout: 30000, message: `the ${label} view` });
      assert.deepEqual(await board.exec(failedRegions), [], `no region failed on ${label}`);
    }
    // The Usage view says it on the provider's card too.
    await board.exec("document.querySelector('button[aria-label=\"Usage\"]').click()");
    await board.waitFor(`return (${activeView}?.textContent ?? '').includes('1 meter could not be read')`, { timeout: 30000, message: "the card's note" });
  });

  test("a click on an image map's area opens through open-URL, and the board keeps its state", async () => {
    await board.exec("document.querySelector('button[aria-label=\"Library\"]').click()");
    await board.waitFor(`return !!${activeView}?.querySelector('[data-document-id="${MAP_DOCUMENT}"]')`, { timeout: 60000, message: "the map document's row" });
    assert.ok(await enter(board, `${activeView}.querySelector('input[aria-label="Search documents"]')`, "harbour"));
    // The search draws its own rows: the document's row is clicked once it is among them.
    await board.waitFor(`const row = ${activeView}?.querySelector('[data-document-id="${MAP_DOCUMENT}"]'); row?.click(); return !!row`, {
      timeout: 30000,
      message: "the map document's row after the search",
    });
    await board.waitFor(`return !!${area("Pier")}`, { timeout: 30000, message: "the image map" });
    // Set on this page: gone if the page navigates or reloads.
    await board.exec("window.__regionsMarker = 'still here'");

    await board.exec(`${area("Pier")}.click()`);
    await until(() => fs.existsSync(opened) && fs.readFileSync(opened, "utf8").includes(AREA_URL), "the area's address handed to the opener", { timeout: 15000 });
    // The board's own page, from an area, is not followed either.
    await board.exec(`${area("Board page")}.click()`);
    await new Promise((r) => setTimeout(r, 1500));
    const state = await board.exec(`return { marker: window.__regionsMarker ?? null, open: !!${area("Pier")},
      search: ${activeView}?.querySelector('input[aria-label="Search documents"]')?.value ?? null }`);
    assert.deepEqual(state, { marker: "still here", open: true, search: "harbour" });
    assert.deepEqual(fs.readFileSync(opened, "utf8").trim().split("\n"), [AREA_URL]);
    await board.screenshot("regions-area-opened");
  });
});
