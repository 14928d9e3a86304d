// The development build (preset `dev`): the developer tools view in the real
// window, against the stand-in. The build is made here when it is missing or
// stale; ORLIM_BOARD_DEV_BIN names a ready one instead.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { test } from "node:test";
import { createHome, startDaemons } from "../standin/harness.js";
import { makeUserDirs, repoRoot, withBoard } from "./lib/board.js";

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

function devBinary() {
  if (process.env.ORLIM_BOARD_DEV_BIN) return path.resolve(process.env.ORLIM_BOARD_DEV_BIN);
  const jobs = process.env.BOARD_BUILD_JOBS ?? String(os.availableParallelism());
  const run = (args) => execFileSync("cmake", args, { cwd: repoRoot, stdio: ["ignore", "ignore", "inherit"] });
  run(["--preset", "dev"]);
  run(["--build", "--preset", "dev", "-j", jobs]);
  return path.join(repoRoot, "build/dev/apps/board/native/orlim-board");
}

test("a development build offers the developer tools view", { timeout: 900_000 }, async () => {
  const binary = devBinary();
  const home = await createHome({ seed: true });
  const daemons = await startDaemons(home);
  try {
    await withBoard("dev-tools", { binary, env: { ...makeUserDirs(home.dir), ...home.env } }, async (board) => {
      await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
      const opened = await board.exec(
        `const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Dev Tools');
         if (b) b.click();
         return !!b;`,
      );
      assert.ok(opened, "the sidebar offers Dev Tools");
      await board.waitFor("return document.body.innerText.includes('The reload gestures for a source checkout of orlim.')", {
        message: "the developer tools view",
      });
      // The admission section has read the stand-in's dispatch daemon and what is in flight.
      await board.waitFor(
        "return /Admitting normally|Admission is paused/.test(document.body.innerText) && !document.body.innerText.includes('Reading what is in flight')",
        { message: "the admission section's reads" },
      );
      const text = await board.exec("return document.body.innerText");
      for (const section of ["Dispatch admission", "Restart stale services", "Shipped sequences", "Rebuild binaries"])
        assert.match(text, new RegExp(section), `the ${section} section`);
      await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)));");
      await board.screenshot("dev-tools");

      await board.exec(`if (!window.axe) { ${axeSource} }`);
      const results = await board.execAsync(
        "const done = arguments[arguments.length - 1]; window.axe.run(document.querySelector('main') ?? document.body).then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }))), (e) => done([{ id: 'axe-error', impact: 'critical', nodes: [String(e)] }]));",
      );
      const serious = results.filter((v) => v.impact === "serious" || v.impact === "critical");
      assert.deepEqual(serious.map((v) => `${v.id}: ${v.nodes.slice(0, 3).join(", ")}`), [], "serious accessibility findings in the developer tools view");
    })();
  } finally {
    await daemons.stop();
    await home.cleanup();
  }
});
