// With every knowledge view visited, an idle board starts programs only at the rate its live
// refreshes allow: the views without a timer start none, and the ideas backlog one quiet load per tick.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { createHome } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

const VIEWS = ["Library", "Memory", "Brain", "Projects", "Sequence Design", "Ideas"];
const IDLE_MS = 60_000;
// Ideas refreshes every 7 s: at most nine ticks in a minute, each one list per context and one shared runs read per context.
const IDEAS_TICKS = Math.ceil(IDLE_MS / 7000) + 1;

describe("idle knowledge views", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a minute of idle after visiting every knowledge view starts programs only at the live-refresh rate", async () => {
    for (const label of VIEWS) {
      await board.exec(`document.querySelector('button[aria-label="${label}"]').click()`);
      await board.waitFor(
        `return document.querySelector('button[aria-label="${label}"]')?.getAttribute('aria-current') === 'page'`,
        { timeout: 30000, message: `${label} selected` },
      );
      await sleep(6000);
    }
    await sleep(5000);
    home.clearCalls();
    await sleep(IDLE_MS);
    const calls = home.calls();
    const byProgram = {};
    for (const c of calls) {
      const key = `${c.app} ${c.args[0] ?? ""}`.trim();
      byProgram[key] = (byProgram[key] ?? 0) + 1;
    }
    console.log(`programs started in ${IDLE_MS / 1000} s of idle: ${calls.length}`, byProgram);
    for (const app of ["library", "memory", "brain", "project"]) {
      assert.deepEqual(calls.filter((c) => c.app === app).map((c) => c.args.join(" ")), [], `${app} starts nothing while idle`);
    }
    const contexts = 2;
    const ideas = calls.filter((c) => c.app === "ideas").length;
    assert.ok(ideas <= IDEAS_TICKS * contexts, `ideas programs ${ideas} within ${IDEAS_TICKS * contexts}`);
  });
});
