// With every knowledge view visited, an idle board starts programs only at the rate its live
// refreshes allow: the views without a timer start none, and the ideas backlog one quiet load
// per tick. The idle window is the Ideas view's own ticks, not a fixed time.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { boardOnNewHome, closeBoardOnHome } from "./lib/standin-board.js";
import { untilCalls, untilSettled } from "./lib/calls.js";

const VIEWS = ["Library", "Memory", "Brain", "Projects", "Sequence Design", "Ideas"];
// Ideas, shown last, refreshes every 7 s: each tick at most one list per context and one shared runs read per context.
const TICK_MS = 7000;
const CONTEXTS = 2;
// The idle window lasts until this many ideas programs have run: about a minute of ticks.
const IDEAS_RUNS = 9;
const isIdeas = (c) => c.app === "ideas";

describe("idle knowledge views", () => {
  let home, daemons, board;
  before(async () => ({ home, daemons, board } = await boardOnNewHome()));
  after(() => closeBoardOnHome({ board, daemons, home }));

  test("idle after visiting every knowledge view, the board starts programs only at the live-refresh rate", async () => {
    for (const label of VIEWS) {
      await board.exec(`document.querySelector('button[aria-label="${label}"]').click()`);
      await board.waitFor(
        `return document.querySelector('button[aria-label="${label}"]')?.getAttribute('aria-current') === 'page'`,
        { timeout: 30000, message: `${label} selected` },
      );
    }
    // What the visits started has ended; the ideas ticks go on.
    await untilSettled(home, { ignore: (c) => isIdeas(c) || (c.app === "sequence" && c.args[0] === "runs") });
    home.clearCalls();
    const cleared = Date.now();
    const lists = await untilCalls(home, isIdeas, IDEAS_RUNS, { message: `${IDEAS_RUNS} ideas programs` });
    const calls = home.calls();
    const spanMs = Date.parse(lists.at(-1).at) - cleared;
    const byProgram = {};
    for (const c of calls) {
      const key = `${c.app} ${c.args[0] ?? ""}`.trim();
      byProgram[key] = (byProgram[key] ?? 0) + 1;
    }
    console.log(`programs started in ${(spanMs / 1000).toFixed(0)} s of idle: ${calls.length}`, byProgram);
    for (const app of ["library", "memory", "brain", "project"]) {
      assert.deepEqual(calls.filter((c) => c.app === app).map((c) => c.args.join(" ")), [], `${app} starts nothing while idle`);
    }
    const ticks = Math.ceil(spanMs / TICK_MS) + 1;
    assert.ok(lists.length <= ticks * CONTEXTS, `ideas programs ${lists.length} within ${ticks * CONTEXTS} in ${spanMs} ms`);
  });
});
