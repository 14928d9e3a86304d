// The start-up gate and the main shell on the real executable, over the stand-in orchestrator.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { createHome, startDaemons, WORLD } from "../standin/harness.js";
import { launchBoard, makeUserDirs, withBoard } from "./lib/board.js";

// A seeded Orlim home with running daemons; the board's user folders live in the same HOME.
async function standinUser() {
  const home = await createHome();
  await startDaemons(home);
  return { home, env: { ...makeUserDirs(home.dir), ...home.env } };
}

const shellShown = "return !!document.querySelector('[data-testid=board-root]')";
const activeView = "return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label') ?? null";

// A screenshot shows the last painted frame: let the page paint what the DOM holds first.
async function settledScreenshot(board, name) {
  await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)));");
  return board.screenshot(name);
}

function clickView(board, label) {
  return board.driver.findElement(By.css(`nav button[aria-label="${label}"]`)).click();
}

test("a provisioned home boots to the main shell on its first view", async () => {
  const { home, env } = await standinUser();
  try {
    await withBoard("startup-shell", { env }, async (board) => {
      await board.waitFor(shellShown, { message: "the main shell" });
      assert.equal(await board.exec(activeView), "Foreman");
      await board.waitFor("return [...document.querySelectorAll('main h1')].some((h) => h.textContent === 'Foreman')", {
        message: "the foreman view",
      });
      assert.equal(await board.exec("return document.getElementById('boot').offsetParent"), null, "the splash is gone");
      await board.waitFor("return !document.body.innerText.includes('checking services…')", { message: "the first foreman check" });
      await settledScreenshot(board, "main-shell");
      const ran = home.calls().map((c) => `${c.app} ${c.args.join(" ")}`);
      assert.ok(ran.includes("orlim version --json"), ran.join("\n"));
    })();
  } finally {
    await home.cleanup();
  }
});

test("a home without setup-complete shows the not-installed screen, and a re-check after install shows the shell", async () => {
  const { home, env } = await standinUser();
  const marker = path.join(home.orlimHome, "setup-complete");
  const saved = fs.readFileSync(marker, "utf8");
  fs.rmSync(marker);
  try {
    await withBoard("startup-not-installed", { env }, async (board) => {
      await board.waitFor("return !!document.querySelector('[data-testid=not-installed]')", {
        message: "the not-installed screen",
      });
      const text = await board.exec("return document.querySelector('[data-testid=not-installed]').innerText");
      assert.match(text, /Let’s get Orlim running\./);
      // This build names no install address, so no command is offered to paste into a shell.
      assert.doesNotMatch(text, /curl/);
      assert.match(text, /names no install address/);
      await settledScreenshot(board, "not-installed");
      assert.ok(!home.calls().some((c) => c.app === "orlim" && c.args[0] === "version"), "no version is read without the marker");

      fs.writeFileSync(marker, saved);
      await board.driver.findElement(By.xpath("//button[normalize-space()='Re-check installation']")).click();
      await board.waitFor(shellShown, { message: "the main shell after the re-check" });
    })();
  } finally {
    await home.cleanup();
  }
});

test("with two contexts a view's context filter switches the selection, and the choice survives a restart", async () => {
  const { home, env } = await standinUser();
  // The filter stands in the view's own header row, not in the shell's header.
  const filter = "[...document.querySelectorAll('[data-testid=library-view] select')].find((s) => s.options[0]?.textContent === 'All contexts')";
  const filterValue = `return ${filter}?.value ?? null`;
  try {
    const first = await launchBoard({ env });
    try {
      await first.waitFor(shellShown, { message: "the main shell" });
      await clickView(first, "Library");
      await first.waitFor(`return ${filter}?.options.length === 3`, {
        message: "the context filter with both contexts",
      });
      // The shell's header, the first in the page, holds no select.
      assert.equal(await first.exec("return document.querySelector('[data-testid=board-root] header').querySelector('select')"), null);
      const options = await first.exec(`return [...${filter}.options].map((o) => o.textContent)`);
      assert.deepEqual(options, ["All contexts", "Atlas team (admin)", "Personal"]);
      assert.equal(await first.exec(filterValue), "all");
      await first.driver.findElement(By.xpath("//*[@data-testid='library-view']//select/option[normalize-space()='Atlas team (admin)']")).click();
      await first.waitFor(`return ${filter}.value === '${WORLD.contexts.team}'`, {
        message: "the team context selected",
      });
      assert.equal(await first.exec("return localStorage.getItem('board:context-filter')"), WORLD.contexts.team);
    } finally {
      await first.close();
    }
    await withBoard("startup-context-restart", { env }, async (second) => {
      await second.waitFor(shellShown, { message: "the main shell" });
      await clickView(second, "Library");
      await second.waitFor(`return ${filter}?.options.length === 3`, {
        message: "the context filter after the restart",
      });
      assert.equal(await second.exec(filterValue), WORLD.contexts.team);
    })();
  } finally {
    await home.cleanup();
  }
});

test("a view once visited stays mounted while the operator is elsewhere", async () => {
  const { home, env } = await standinUser();
  const libraryText = "document.querySelector('[data-testid=library-view]')";
  try {
    await withBoard("startup-views-kept", { env }, async (board) => {
      await board.waitFor(shellShown, { message: "the main shell" });
      await clickView(board, "Library");
      await board.waitFor(`return !!${libraryText}`, { message: "the library view" });
      // A mark on the view's own element: a remount would make a new element without it.
      await board.exec(`${libraryText}.dataset.e2eMark = "kept";`);
      await clickView(board, "Foreman");
      await board.waitFor(`return ${libraryText}.offsetParent === null`, { message: "the library view hidden" });
      await clickView(board, "Library");
      assert.equal(await board.exec(activeView), "Library");
      assert.equal(await board.exec(`return ${libraryText}.dataset.e2eMark ?? null`), "kept");
      assert.notEqual(await board.exec(`return ${libraryText}.offsetParent`), null, "shown again");
    })();
  } finally {
    await home.cleanup();
  }
});
