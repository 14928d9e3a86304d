// The real board against the stand-in orchestrator.
import assert from "node:assert/strict";
import { test } from "node:test";
import { WORLD } from "../standin/harness.js";
import { boardOnNewHome, closeBoardOnHome } from "./lib/standin-board.js";

async function boardWithStandin() {
  const session = await boardOnNewHome();
  return { ...session, close: () => closeBoardOnHome(session) };
}

test("a program run through plugin:shell|execute returns the stand-in's report", async () => {
  const world = await boardWithStandin();
  try {
    const run = await world.board.invoke("plugin:shell|execute", { program: "orlim", args: ["version", "--json"] });
    assert.equal(run.ok?.code, 0, JSON.stringify(run));
    const report = JSON.parse(run.ok.stdout.trim().split("\n").at(-1));
    assert.equal(typeof report.product, "string");
    const ctx = await world.board.invoke("plugin:shell|execute", { program: "orlim", args: ["context", "list", "--json"] });
    const contexts = JSON.parse(ctx.ok.stdout.trim().split("\n").at(-1));
    assert.ok(Array.isArray(contexts) && contexts.length >= 2);
    assert.ok(world.home.calls().some((c) => c.app === "orlim" && c.args.includes("version")));
  } finally {
    await world.close();
  }
});

test("the page receives a dispatch transition event from the daemon", async () => {
  const world = await boardWithStandin();
  try {
    const { board, daemons, home } = world;
    const url = `http://127.0.0.1:${daemons.dispatchPort}/events?token=${encodeURIComponent(home.token)}`;
    await board.execAsync(
      `const done = arguments[1];
       window.__transitions = [];
       const source = new EventSource(arguments[0]);
       source.addEventListener("transition", (e) => window.__transitions.push(JSON.parse(e.data)));
       source.onopen = () => done(true);
       source.onerror = () => done(false);`,
      url,
    );
    const queued = home.readState().dispatch.jobs.find((j) => j.id === WORLD.jobs.queued);
    assert.ok(queued, "the sample world has a queued job");
    await daemons.dispatch.driveJob(queued.id);
    const seen = await board.waitFor(
      `return window.__transitions.some((t) => t.to === "success" || t.status === "success") ? window.__transitions : null`,
      { message: "a transition to success" },
    );
    assert.ok(seen.every((t) => t.jobId === queued.id));
    // Without the token the daemon refuses the page.
    const refused = await board.execAsync(
      `const done = arguments[1];
       fetch(arguments[0]).then((r) => done(r.status), (e) => done(String(e)));`,
      `http://127.0.0.1:${daemons.dispatchPort}/jobs`,
    );
    assert.equal(refused, 401);
  } finally {
    await world.close();
  }
});
