// orlim:// links opened by another program reach the running board through
// the desktop's own opener (the real xdg-utils), and a reload keeps the link
// handed over last.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { createHome, startDaemons } from "../standin/harness.js";
import { makeUserDirs, withBoard } from "./lib/board.js";
import { until } from "../standin/lib/until.js";

const shellShown = "return !!document.querySelector('[data-testid=board-root]')";
const activeView = "return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label') ?? null";

function run(program, args, env) {
  return new Promise((resolve) => {
    execFile(program, args, { env, timeout: 20000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }),
    );
  });
}

test("xdg-open of an orlim:// link opens its view in the running board, and a reload stays there", async () => {
  const home = await createHome();
  await startDaemons(home);
  const env = { ...makeUserDirs(home.dir), ...home.env };
  // No desktop environment: xdg-open works in its generic mode.
  for (const name of ["XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"])
    env[name] = "";
  try {
    await withBoard("deep-link-xdg-open", { env, args: ["orlim://sequence/run/r-start"] }, async (board) => {
      await board.waitFor(shellShown, { message: "the main shell" });
      await board.waitFor(`return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label') === 'Sequence'`, {
        message: "the start-up link's view",
      });

      // The first start registered the board as the scheme's handler, under a
      // name of its own: an entry named like the package's would hide its menu entry.
      const entry = path.join(env.XDG_DATA_HOME, "applications", "orlim-board-url-handler.desktop");
      await until(async () => (await run("xdg-mime", ["query", "default", "x-scheme-handler/orlim"], board.env)).stdout.trim() === "orlim-board-url-handler.desktop" && fs.existsSync(entry), "the scheme registration");
      assert.match(fs.readFileSync(entry, "utf8"), /^Exec=\/\S+orlim-board %u$/m);
      assert.ok(!fs.existsSync(path.join(env.XDG_DATA_HOME, "applications", "orlim-board.desktop")));

      const opened = await run("xdg-open", ["orlim://dispatch/job/j-from-xdg"], board.env);
      assert.equal(opened.code, 0, opened.stderr);
      await board.waitFor(`return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label') === 'Dispatch'`, {
        message: "the Dispatch view",
      });
      // A screenshot shows the last painted frame: let the page paint first.
      await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)));");
      await board.screenshot("deep-link-xdg-open");

      await board.driver.navigate().refresh();
      await board.waitFor(shellShown, { message: "the main shell after the reload" });
      await board.waitFor(`return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label') === 'Dispatch'`, {
        message: "the Dispatch view after the reload",
      });
      assert.equal(await board.exec(activeView), "Dispatch");
    })();
  } finally {
    await home.cleanup();
  }
});
