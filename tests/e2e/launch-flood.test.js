// A hostile world's launches: staged program inputs a crash left in the home's
// tmp folder are removed when the board starts, and a flood of second launches
// (200 in 17 s, 150 valid links and 50 refused) navigates to the newest link
// and says the refused ones in one notice at a time.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { runBoardProcess } from "./lib/board.js";

const refusedNotices = "[...document.querySelectorAll('[role=status]')].filter((t) => t.textContent.startsWith('Board cannot open'))";
const activeView = "document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label')";

describe("a flood of launches", () => {
  let home;
  let daemons;
  let board;
  let tmp;
  const left = "orlim-sequence-6f1c2a40-8d3e-4b7a-9c11-2e5f0a7b3d90.txt";
  const kept = ["orlim-sequence-notes.txt", "orlim-sequence-6f1c2a40.json", "operator-draft.md"];
  before(async () => {
    home = await createHome({ seed: true });
    tmp = path.join(home.dir, ".orlim", "tmp");
    fs.mkdirSync(tmp, { recursive: true });
    // What a crash during a save leaves, and files of other names that stay.
    fs.writeFileSync(path.join(tmp, left), "x".repeat(200 * 1024));
    for (const name of kept) fs.writeFileSync(path.join(tmp, name), "kept");
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a staged input a crash left is removed at start, and nothing else is", async () => {
    const deadline = Date.now() + 20000;
    while (fs.existsSync(path.join(tmp, left)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
    assert.ok(!fs.existsSync(path.join(tmp, left)), "the staged input is gone");
    for (const name of kept) assert.ok(fs.existsSync(path.join(tmp, name)), `${name} stays`);
  });

  test("200 second launches in 17 s: the newest link is shown, the refused ones stand as one notice at a time", async () => {
    // Every fourth link is refused; the others alternate between the two views.
    const links = Array.from({ length: 200 }, (_, i) => {
      if (i % 4 === 3) return `orlim://nowhere/${i}`;
      return i % 2 === 0 ? `orlim://dispatch/job/${WORLD.jobs.running}` : `orlim://sequence/run/${WORLD.runs.succeeded}`;
    });
    // Launches side by side hand over in no set order: the page's own record says which came last.
    await board.execAsync(`
      const done = arguments[0];
      window.__deepLinks = [];
      window.__ORLIM_SHELL__.listen("deep-link://new-url", (e) => window.__deepLinks.push(...e.payload)).then(() => done(true));`);

    let flooding = true;
    let slowest = 0;
    let mostNotices = 0;
    let samples = 0;
    const sampling = (async () => {
      while (flooding) {
        const at = Date.now();
        const notices = await board.exec(`return ${refusedNotices}.length`);
        slowest = Math.max(slowest, Date.now() - at);
        mostNotices = Math.max(mostNotices, notices);
        samples += 1;
        await new Promise((r) => setTimeout(r, 250));
      }
    })();
    const launches = [];
    for (const link of links) {
      launches.push(runBoardProcess({ env: board.env, args: [link], timeout: 60000 }));
      await new Promise((r) => setTimeout(r, 85));
    }
    const ended = await Promise.all(launches);
    await board.screenshot("launch-flood");
    flooding = false;
    await sampling;
    assert.deepEqual(ended.filter((e) => e.code !== 0).map((e) => e.stderr), [], "every launch was handed over");

    const delivered = await board.waitFor(`return window.__deepLinks.length === ${links.length} && window.__deepLinks`, { message: "every link in the page" });
    const newest = delivered.findLast((l) => !l.startsWith("orlim://nowhere")).startsWith("orlim://dispatch") ? "Dispatch" : "Sequence";
    await board.waitFor(`return ${activeView} === '${newest}'`, { message: "the newest link's view" });
    // How late the page answered is a figure only: 200 board processes starting
    // at once on a shared machine starve the window more than the page does.
    console.log(`# [figure] launch flood: ${links.length} launches, ${samples} samples, slowest answer ${slowest} ms, at most ${mostNotices} refused-link notices`);
    assert.equal(mostNotices, 1, "one notice for the refused links at a time");
  });
});
