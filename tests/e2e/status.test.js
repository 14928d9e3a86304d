// The header's live status against the stand-in orchestrator.
import assert from "node:assert/strict";
import { test } from "node:test";
import fs from "node:fs";
import path from "node:path";
import { WORLD } from "../standin/harness.js";
import { runBoardProcess } from "./lib/board.js";
import { boardOnNewHome, closeBoardOnHome } from "./lib/standin-board.js";
import { startNotificationService } from "./lib/notifications.js";

async function boardWithStandin() {
  const session = await boardOnNewHome();
  return { ...session, close: () => closeBoardOnHome(session) };
}

const foremanIs = (state) =>
  `return document.querySelector('[data-testid=foreman-status]')?.dataset.state === '${state}'`;

test("the foreman pill turns from healthy to degraded when a service fails", async () => {
  const world = await boardWithStandin();
  try {
    const { board, home } = world;
    await board.waitFor(foremanIs("green"), {
      timeout: 30000,
      message: "a green foreman status",
    });
    await board.screenshot("header-foreman-green");
    home.mutateState((s) => {
      s.foreman.report.services.dispatch.green = false;
      s.foreman.report.overall = "red";
    });
    await board.waitFor(foremanIs("red"), {
      timeout: 40000,
      message: "a red foreman status",
    });
    const text = await board.exec(
      "return document.querySelector('[data-testid=foreman-status-text]')?.textContent ?? ''",
    );
    assert.match(text, /dispatch/i);
  } finally {
    await world.close();
  }
});

test("a new message from the messaging stream raises an operating-system notification", async () => {
  const service = await startNotificationService();
  const world = await boardWithStandin();
  try {
    const { board, daemons } = world;
    await board.waitFor("return !!document.querySelector('[data-testid=notification-bell]')", {
      timeout: 30000,
      message: "the notification bell",
    });
    // The stream connects as the shell mounts: the message goes once it is open.
    for (const deadline = Date.now() + 30000; daemons.messaging.streamClients() === 0; await new Promise((r) => setTimeout(r, 100)))
      assert.ok(Date.now() < deadline, "the board opened the messaging stream");
    daemons.messaging.injectMessage({
      title: "Gate waiting: release checklist",
      body: "The release sequence waits for your decision.",
      kind: "info",
      status: "pending",
      target: { kind: "user" },
    });
    const deadline = Date.now() + 20000;
    while (!service.received().some((n) => n.summary.includes("release checklist")) && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 200));
    assert.ok(
      service.received().some((n) => n.summary.includes("release checklist")),
      JSON.stringify(service.received()),
    );
    await board.waitFor("return document.querySelector('[data-testid=notification-bell]')?.dataset.unread !== '0'", {
      message: "the bell to count the message",
    });
  } finally {
    await world.close();
    await service.stop();
  }
});

test("reports come through --out files that are gone afterwards, and a failing check's message is shown", async () => {
  const world = await boardWithStandin();
  try {
    const { board, home } = world;
    await board.waitFor(foremanIs("green"), { timeout: 30000, message: "a green foreman status" });
    const readsWithOut = () => home.calls().filter((c) => c.args.includes("--out"));
    const waitUntil = Date.now() + 30000;
    while (readsWithOut().length === 0 && Date.now() < waitUntil) await new Promise((r) => setTimeout(r, 200));
    const withOut = readsWithOut();
    assert.ok(withOut.length > 0, "some reads went through --out");
    // Each finished run's exchange file is removed once its report is read (other runs may be in flight).
    const outFiles = withOut.map((c) => c.args[c.args.indexOf("--out") + 1]);
    assert.ok(outFiles.every((f) => f.startsWith(path.join(home.orlimHome, "tmp") + path.sep)), outFiles.join(" "));
    const deadline = Date.now() + 5000;
    while (outFiles.some((f) => fs.existsSync(f)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(outFiles.filter((f) => fs.existsSync(f)), [], "no exchange file is left behind");
    // A failed check after good ones: the line itself says the check failed, red; the hover keeps the last good report's line.
    const goodLine = await board.exec("return document.querySelector('[data-testid=foreman-status-text]')?.textContent ?? ''");
    home.setFault("foreman check", { code: 64, stderr: "foreman: the supervisor socket is gone" });
    await board.waitFor(foremanIs("error"), { timeout: 40000, message: "the failed check in the status line" });
    assert.equal(await board.exec("return document.querySelector('[data-testid=foreman-status-text]')?.textContent"), "Foreman check failed");
    const hover = await board.exec("return document.querySelector('[data-testid=foreman-status-text]')?.title ?? ''");
    assert.ok(hover.includes("foreman check failed: foreman: the supervisor socket is gone"), hover);
    assert.ok(hover.includes(`last good report: ${goodLine}`), hover);
    await board.screenshot("header-foreman-check-failed");
  } finally {
    await world.close();
  }
});

test("a deep link from a second launch opens its view", async () => {
  const world = await boardWithStandin();
  try {
    const { board } = world;
    const active = "return document.querySelector('[aria-current=page]')?.textContent ?? null";
    assert.equal(await board.exec(active), "Foreman");
    const second = await runBoardProcess({ env: board.env, args: [`orlim://dispatch/job/${WORLD.jobs.running}`] });
    assert.equal(second.code, 0, second.stderr);
    await board.waitFor(`return document.querySelector('[aria-current=page]')?.textContent === 'Dispatch'`, {
      message: "the dispatch view to open",
    });
  } finally {
    await world.close();
  }
});
