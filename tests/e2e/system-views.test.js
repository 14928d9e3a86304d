// The update dialog against a loopback update server, and the settings, usage,
// code-index and developer-tools views against the stand-in, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import { createHome, startDaemons } from "../standin/harness.js";
import { minisignKey } from "./lib/minisign.js";
import { boardBinary, launchBoard, makeUserDirs } from "./lib/board.js";
import { enter, field } from "./lib/operator.js";

// The board's automation session has no window handles to switch between, which
// the axe builder needs, so axe-core is injected into the page directly.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const secretUrl = "postgres://op:hunter2-e2e@db.internal/orlim";
const secretHook = "https://hooks.example.test/T000/hook-secret-e2e";

// Serves the manifest and a package slowly enough for the progress to show.
// The signature is made over other bytes, so the download must be refused.
async function startUpdateServer() {
  const key = minisignKey();
  const pkg = crypto.randomBytes(3 * 1024 * 1024);
  const signature = key.sign(Buffer.from("not the package that is served"), "orlim-board-1.7.0");
  const server = http.createServer((req, res) => {
    const base = `http://127.0.0.1:${server.address().port}`;
    if (req.url === "/main/latest.json") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          version: "1.7.0",
          notes: "Faster start-up.\nThe settings view saves per app.",
          pub_date: "2026-12-01T00:00:00Z",
          platforms: { "linux-x86_64": { url: `${base}/orlim-board-1.7.0`, signature } },
        }),
      );
      return;
    }
    if (req.url === "/orlim-board-1.7.0") {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": pkg.length });
      const chunk = 48 * 1024;
      let at = 0;
      const timer = setInterval(() => {
        res.write(pkg.subarray(at, at + chunk));
        at += chunk;
        if (at >= pkg.length) {
          clearInterval(timer);
          res.end();
        }
      }, 80);
      res.on("close", () => clearInterval(timer));
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    env: {
      ORLIM_BOARD_UPDATER_ENDPOINT: `http://127.0.0.1:${server.address().port}/main/latest.json`,
      ORLIM_BOARD_UPDATER_PUBKEY: key.pubkey,
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const pageText = "return document.body.innerText";
const textHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

let home;
let daemons;
let updates;
let board;

async function openView(label) {
  const clicked = await board.exec(
    `const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === arguments[0]);
     if (b) b.click();
     return !!b;`,
    label,
  );
  assert.ok(clicked, `the sidebar entry ${label}`);
  // Let the view's first paint settle before its screenshot.
  await new Promise((r) => setTimeout(r, 300));
}

async function axe(selector, name) {
  await board.exec(`if (!window.axe) { ${axeSource} }`);
  const results = await board.execAsync(
    "const done = arguments[arguments.length - 1]; window.axe.run(arguments[0]).then((r) => done({ violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => ({ target: n.target })) })) }), (e) => done({ error: String(e) }));",
    selector,
  );
  assert.ok(!results.error, results.error);
  const serious = results.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  const lines = serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")}`);
  assert.deepEqual(lines, [], `${name}: serious accessibility findings`);
}

describe("system views", () => {
  before(async () => {
    updates = await startUpdateServer();
    home = await createHome({ seed: true });
    home.mutateState((s) => {
      s.settings.orlim = { databaseMode: "remote", databaseUrl: secretUrl };
      s.settings.relay = { enabled: true, webhookUrl: secretHook };
    });
    daemons = await startDaemons(home);
    daemons.messaging.injectMessage({
      title: "Orlim 1.7.0 is available",
      kind: "info",
      status: "pending",
      target: { kind: "user" },
      sourceRef: { updateVersion: "1.7.0" },
    });
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env, ...updates.env } });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
  });

  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
    await updates?.close();
  });

  test("an update is offered, downloads with progress and is refused for its signature", async () => {
    const before = fs.statSync(boardBinary);
    await board.waitFor("return !!document.querySelector('[data-testid=notification-badge]')", { timeout: 20000, message: "an unread badge" });
    await board.exec("document.querySelector('[data-testid=notification-bell]').click()");
    await board.waitFor(textHas("Orlim 1.7.0 is available"), { message: "the update message" });
    await board.exec(
      "[...document.querySelectorAll('[data-testid=notification-row]')].find((b) => b.innerText.includes('Orlim 1.7.0')).click()",
    );
    await board.waitFor(textHas("Update from 1.6.1 to 1.7.0."), { timeout: 20000, message: "the offer" });
    assert.equal(await board.exec("return document.querySelector('[role=dialog]')?.getAttribute('aria-label')"), "Orlim updates");
    const update = "return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.innerText.trim() === 'Update and restart')";
    await board.waitFor(`const b = (() => { ${update} })(); return b && !b.disabled`, { timeout: 20000, message: "an enabled update button" });
    await board.screenshot("update-dialog-offer");
    await axe("[role=dialog]", "update dialog");

    await board.exec(`(() => { ${update} })().click()`);
    const percent = await board.waitFor(
      "const m = /downloading… (\\d+)%/.exec(document.body.innerText); return m && Number(m[1]) > 0 && Number(m[1]) < 100 ? Number(m[1]) : null",
      { timeout: 20000, message: "download progress" },
    );
    assert.ok(percent > 0);
    // The page paints the progress a moment after the text changes.
    await new Promise((r) => setTimeout(r, 500));
    await board.screenshot("update-dialog-downloading");
    await board.waitFor(textHas("The download failed, and nothing was changed: "), { timeout: 30000, message: "the refused download" });
    const text = await board.exec(pageText);
    assert.doesNotMatch(text, /Applications|dmg/);
    assert.match(text, /Try again/);
    await board.screenshot("update-dialog-refused");
    const afterwards = fs.statSync(boardBinary);
    assert.equal(afterwards.mtimeMs, before.mtimeMs, "the executable is untouched");
    await board.exec("document.querySelector('[role=dialog] button[aria-label=Close]').click()");
    await board.waitFor("return !document.querySelector('[role=dialog]')", { message: "the dialog closed" });
  });

  test("settings: the stand-in's settings show, a change is saved, secrets never reach the page", async () => {
    await openView("Settings");
    await board.waitFor(textHas("Concurrent workers"), { timeout: 30000, message: "the settings table" });
    await board.screenshot("settings-loaded");
    await axe("main", "settings view");
    const html = () => board.exec("return document.documentElement.outerHTML");
    for (const secret of [secretUrl, "hunter2", secretHook]) assert.ok(!(await html()).includes(secret), `${secret} is not in the page`);

    await board.exec(
      "[...document.querySelectorAll('main tbody tr')].find((r) => r.innerText.includes('Keep records (days)')).click()",
    );
    await board.waitFor(textHas("orlim-janitor settings set --retention-days 30"), { message: "the setting detail" });
    assert.ok(await enter(board, field("main input[type=number]"), "45"));
    await board.waitFor(textHas("1 unsaved change across 1 app"), { message: "the draft" });
    await board.screenshot("settings-detail-draft");
    await board.exec("[...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Save').click()");
    await board.waitFor(textHas("Saved 1 change across 1 app"), { timeout: 20000, message: "the saved toast" });
    const set = home.calls().filter((c) => c.app === "janitor" && c.args[0] === "settings" && c.args[1] === "set");
    assert.deepEqual(set.at(-1)?.args, ["settings", "set", "--retention-days", "45"]);
    assert.equal(home.readState().settings.janitor.retentionDays, 45);

    await board.exec(
      "[...document.querySelectorAll('main tbody tr')].find((r) => r.innerText.includes('Database URL')).click()",
    );
    await board.waitFor(textHas("orlim settings set --database-url <redacted>"), { message: "the secret's detail" });
    assert.ok(!(await html()).includes("hunter2"), "the secret's detail does not show it");

    home.setFault("relay settings describe", { code: 2, stderr: "relay is not installed" });
    try {
      await board.exec("[...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Refresh' && b.offsetParent).click()");
      await board.waitFor(textHas("relay settings failed to load, relay settings describe failed (exit 2): relay is not installed"), {
        timeout: 20000,
        message: "the failed app's line",
      });
      await board.waitFor(textHas("Concurrent workers"), { message: "the other apps' settings" });
      await board.screenshot("settings-app-failed");
    } finally {
      home.setFault("relay settings describe", null);
    }
  });

  test("usage shows the stand-in's providers and their failing poll", async () => {
    await openView("Usage");
    await board.waitFor(textHas("Worker admission"), { timeout: 20000, message: "the usage view" });
    await board.waitFor(textHas("Last attempt failed: 502 Bad gateway"), { timeout: 20000, message: "the providers" });
    const text = await board.exec(pageText);
    for (const provider of ["claude", "codex", "gemini"]) assert.match(text, new RegExp(`\\b${provider}\\b`));
    assert.match(text, /Dispatch status: /);
    await board.screenshot("usage-loaded");
    await axe("main", "usage view");
  });

  test("the code index shows the indexed and the never-indexed project", async () => {
    await openView("Code Index");
    await board.waitFor(textHas("1284"), { timeout: 20000, message: "the index table" });
    const text = await board.exec(pageText);
    assert.match(text, /Board/);
    assert.match(text, /Atlas API[\s\S]*never/);
    assert.doesNotMatch(text, /Orchard/, "a project that is not indexable is not listed");
    await board.screenshot("code-index-loaded");
    await axe("main", "code-index view");

    home.setFault("code-index status", { code: 2, stderr: "index database is locked" });
    try {
      await board.exec("[...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Refresh' && b.offsetParent).click()");
      await board.waitFor(textHas("code-index status failed, code-index status failed (exit 2): index database is locked"), {
        timeout: 20000,
        message: "the error box",
      });
      await board.screenshot("code-index-error");
    } finally {
      home.setFault("code-index status", null);
    }
  });

  test("a build that embeds its revision has no developer tools", async () => {
    const labels = await board.exec("return [...document.querySelectorAll('li > button[aria-label]')].map((b) => b.getAttribute('aria-label'))");
    assert.ok(labels.includes("Settings"), "the sidebar is there");
    assert.ok(!labels.includes("Dev Tools"), "no Dev Tools entry");
  });
});
