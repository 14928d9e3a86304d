// Reports turned against the board, on the real executable and the stand-in's
// hostile world: ids that read as options are refused before a program runs,
// a copy line pasted into a shell runs only its own words, and a plan linked
// to the daemon token is not shown. Each next to the normal path still working.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createHome } from "../standin/harness.js";
import { HOSTILE_WORLD as H, seedHostileWorld } from "../standin/lib/world/hostile.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { until } from "../standin/lib/until.js";

const openView = (label) => `document.querySelector('button[aria-label="${label}"]').click()`;
const bodyHas = (t) => `return document.body.innerText.includes(${JSON.stringify(t)})`;
const clickButton = (scope, text) =>
  `const b = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((x) => x.textContent.trim() === ${JSON.stringify(text)} && !x.disabled);
   if (b) b.click();
   return !!b;`;

describe("hostile reports", () => {
  let home;
  let daemons;
  let board;
  let victimId;
  before(async () => {
    home = await createHome({ seed: true });
    seedHostileWorld(home);
    victimId = H.victimRunId(home.dir);
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  const runOf = (id) => home.readState().sequences.runs.find((r) => r.id === id);
  const messageOf = (id) => home.readState().messages.find((m) => m.id === id);
  // Rows are found by their data attribute's value, which no selector has to quote.
  const toggleRun = (id) =>
    board.exec(
      `const r = [...document.querySelectorAll('main tr[data-run-id]')].find((x) => x.dataset.runId === arguments[0]);
       if (r) r.dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: true }));
       return !!r;`,
      id,
    );

  test("a run id that reads as an option is refused in a bulk archive, and a normal bulk archive works", async () => {
    await board.exec(openView("Sequence"));
    await board.waitFor(
      `return [...document.querySelectorAll('main tr[data-run-id]')].some((r) => r.dataset.runId === ${JSON.stringify(victimId)})`,
      { timeout: 60000, message: "the hostile run's row" },
    );
    home.clearCalls();
    assert.ok(await toggleRun(victimId), "the hostile run's row");
    assert.ok(await toggleRun(H.runs.first), "the first plain run's row");
    await board.waitFor(bodyHas("2 selected"), { message: "two runs selected" });
    assert.ok(await board.exec(clickButton("[aria-label='Selected runs']", "Archive 2")), "the Archive 2 button");
    await board.waitFor(bodyHas(`refused run id ${JSON.stringify(victimId)}`), { timeout: 20000, message: "the refusal naming the id" });
    await board.screenshot("hardening-reports-archive-refused");
    assert.equal(fs.readFileSync(path.join(home.dir, "victim-rc"), "utf8"), H.victimText, "the victim file is untouched");
    assert.deepEqual(home.calls().filter((c) => c.app === "sequence" && c.args[0] === "archive"), [], "no archive ran");
    assert.equal(runOf(H.runs.first).archivedAt, null);

    assert.ok(await board.exec(clickButton("[aria-label='Selected runs']", "Clear selection")), "the Clear selection button");
    assert.ok(await toggleRun(H.runs.first));
    assert.ok(await toggleRun(H.runs.second));
    await board.waitFor(bodyHas("2 selected"), { message: "the two plain runs selected" });
    assert.ok(await board.exec(clickButton("[aria-label='Selected runs']", "Archive 2")), "the Archive 2 button");
    await until(() => runOf(H.runs.first).archivedAt !== null && runOf(H.runs.second).archivedAt !== null, "the normal bulk archive");
    const archive = home.calls().filter((c) => c.app === "sequence" && c.args[0] === "archive");
    assert.deepEqual(archive.map((c) => c.args), [["archive", H.runs.first, H.runs.second]]);
  });

  test("a message id that reads as an option is refused, the others stay open, and a normal one is acknowledged", async () => {
    await board.exec(openView("Messaging"));
    const row = (id) =>
      board.exec(
        `const r = [...document.querySelectorAll('[data-testid=message-row]')].find((x) => x.dataset.messageId === arguments[0]);
         if (r) r.click();
         return !!r;`,
        id,
      );
    await board.waitFor(
      `return [...document.querySelectorAll('[data-testid=message-row]')].some((r) => r.dataset.messageId === ${JSON.stringify(H.messageId)})`,
      { timeout: 20000, message: "the hostile message's row" },
    );
    home.clearCalls();
    assert.ok(await row(H.messageId));
    await board.waitFor(`return !!document.querySelector('[data-testid=message-detail]')`, { message: "the message detail" });
    assert.ok(await board.exec(clickButton("[data-testid=message-detail]", "Acknowledge")), "the Acknowledge button");
    await board.waitFor(bodyHas(`refused message id ${JSON.stringify(H.messageId)}`), { message: "the refusal naming the id" });
    await board.screenshot("hardening-reports-ack-refused");
    assert.deepEqual(home.calls().filter((c) => c.app === "messaging" && c.args[0] === "ack"), [], "no ack ran");
    for (const id of [H.messageId, H.messages.a, H.messages.b]) assert.equal(messageOf(id).status, "pending", id);

    assert.ok(await row(H.messages.plain));
    await board.waitFor(
      `return document.querySelector('[data-testid=message-detail]')?.innerText.includes('Plain message to acknowledge')`,
      { message: "the plain message's detail" },
    );
    assert.ok(await board.exec(clickButton("[data-testid=message-detail]", "Acknowledge")), "the Acknowledge button");
    await until(() => messageOf(H.messages.plain).status === "acknowledged", "the plain message acknowledged");
    for (const id of [H.messages.a, H.messages.b]) assert.equal(messageOf(id).status, "pending", id);
  });

  test("a copy line pasted into sh runs only its words: a hostile flag creates no file, a normal line sets its value", async () => {
    await board.exec(openView("Settings"));
    await board.waitFor(bodyHas("Message lifetime (h)"), { timeout: 30000, message: "the settings table" });
    // What the copy button puts on the clipboard, kept in the page.
    await board.exec("navigator.clipboard.writeText = (text) => { window.__copied = text; return Promise.resolve(); };");
    const copyLineOf = async (label) => {
      await board.exec(`[...document.querySelectorAll('main tbody tr')].find((r) => r.innerText.includes(${JSON.stringify(label)})).click()`);
      await board.waitFor(`return !!document.querySelector('button[aria-label="Copy CLI command"]')`, { message: `the detail of ${label}` });
      await board.exec("window.__copied = null; document.querySelector('button[aria-label=\"Copy CLI command\"]').click();");
      await board.waitFor("return typeof window.__copied === 'string'", { message: "the copied line" });
      return board.exec("return window.__copied");
    };
    const paste = (line) => {
      const cwd = fs.mkdtempSync(path.join(os.tmpdir(), "board-paste-"));
      const run = spawnSync("sh", ["-c", line], { cwd, env: { ...process.env, ...home.env }, encoding: "utf8" });
      const files = fs.readdirSync(cwd);
      fs.rmSync(cwd, { recursive: true, force: true });
      return { ...run, files };
    };

    const hostile = await copyLineOf("Message lifetime (h)");
    await board.screenshot("hardening-reports-hostile-copy-line");
    home.clearCalls();
    const pasted = paste(hostile);
    assert.deepEqual(pasted.files, [], `nothing was created by ${hostile}`);
    const set = home.calls().filter((c) => c.app === "messaging" && c.args[0] === "settings");
    assert.deepEqual(set.map((c) => c.args), [["settings", "set", H.settingFlag, "72"]], "the flag reached the program as one word");

    const normal = await copyLineOf("Desktop notifications");
    assert.equal(normal, "orlim-messaging settings set --os-notifications true");
    const ran = paste(normal);
    assert.equal(ran.status, 0, ran.stderr);
    assert.equal(home.readState().settings.messaging?.osNotifications, true);
  });

  test(
    "a plan linked to the daemon token shows as not shown, and the token is nowhere in the page",
    async () => {
      await board.exec(openView("Sequence"));
      await board.waitFor(
        `return [...document.querySelectorAll('main tr[data-run-id]')].some((r) => r.dataset.runId === ${JSON.stringify(H.runs.linkedPlan)})`,
        { timeout: 60000, message: "the linked plan's run" },
      );
      await board.exec(
        "[...document.querySelectorAll('main tr[data-run-id]')].find((r) => r.dataset.runId === arguments[0]).click()",
        H.runs.linkedPlan,
      );
      await board.waitFor(`return [...document.querySelectorAll('[aria-label="Run detail"] summary')].some((s) => s.textContent === 'Proposed plan')`, {
        timeout: 20000,
        message: "the plan's summary",
      });
      await board.exec(`[...document.querySelectorAll('[aria-label="Run detail"] summary')].find((s) => s.textContent === 'Proposed plan').click()`);
      await board.waitFor(`return document.querySelector('[aria-label="Run detail"]')?.innerText.includes('this file is not shown')`, {
        timeout: 20000,
        message: "the plan not shown",
      });
      await board.screenshot("hardening-reports-plan-not-shown");
      const html = await board.exec("return document.documentElement.outerHTML");
      assert.ok(!html.includes(home.token), "the token is not in the page");
    },
  );
});
