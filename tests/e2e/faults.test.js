// Faults that must lose nothing: the page's web process killed under the
// window, and a full file system under the sequence drafts.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { createHome, startDaemons } from "../standin/harness.js";
import { SEQUENCE_DESIGN_WORLD as D } from "../standin/lib/world/sequence-design.js";
import { boardBinary, guideSeenSeed, launchBoard, makeUserDirs } from "./lib/board.js";
import { ensureDisplay } from "./lib/display.js";
import { carrying, endProcessesWith } from "../standin/lib/processes.js";
import { clickByText } from "./lib/click.js";
import { openView } from "./lib/page-scripts.js";
import { until } from "../standin/lib/until.js";

let home;
let daemons;
let board;

const childrenOf = (pid) =>
  fs
    .readdirSync("/proc")
    .filter((n) => /^\d+$/.test(n))
    .flatMap((n) => {
      try {
        const stat = fs.readFileSync(`/proc/${n}/stat`, "utf8");
        // The parent comes after the name, which may hold spaces; the program is
        // named by its command line (the board names its main thread otherwise).
        const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        if (parent !== pid) return [];
        const program = path.basename(fs.readFileSync(`/proc/${n}/cmdline`, "utf8").split("\0")[0] ?? "");
        return [{ pid: Number(n), program }];
      } catch {
        return [];
      }
    });

const shellUp = "return !!document.querySelector('[data-testid=board-root]')";

describe("faults", () => {
  before(async () => {
    home = await createHome({ seed: true });
    daemons = await startDaemons(home);
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
    await board.waitFor(shellUp, { timeout: 60000, message: "the main shell" });
  });

  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
  });

  describe("a full file system under the drafts", { skip: process.getuid?.() !== 0 && "mounting a file system needs root" }, () => {
    const drafts = () => path.join(home.orlimHome, "sequence-drafts");
    const filler = () => path.join(drafts(), "filler");
    const editor = `[aria-label="${D.user} editor"]`;
    const panel = "[aria-label='Author with agent']";
    const has = (scope, t) => `return !!document.querySelector(${JSON.stringify(scope)})?.innerText.includes(${JSON.stringify(t)})`;
    // A failed write names what it wrote and ends with the file system's own cause.
    const failedLine = (scope, start) =>
      `return (document.querySelector(${JSON.stringify(scope)})?.innerText ?? "").split("\\n").some((l) => l.startsWith(${JSON.stringify(start)}) && l.endsWith("no space left on device"))`;
    const click = (selector, label) => clickByText(board, selector, label);
    const draftFolders = () => fs.readdirSync(drafts()).filter((n) => n !== "filler").sort();
    const fill = () => {
      try {
        execFileSync("dd", ["if=/dev/zero", `of=${filler()}`, "bs=4k"], { stdio: "ignore" });
      } catch {
        // dd ends with "no space left on device": the point
      }
    };
    let mounted = false;

    before(async () => {
      fs.mkdirSync(drafts(), { recursive: true });
      execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", drafts()]);
      mounted = true;
    });

    after(() => {
      if (mounted) execFileSync("umount", ["-l", drafts()]);
    });

    test("a draft save and a new draft fail in one line, keep what was typed, leave nothing, and work once there is room", async () => {
      await board.exec(openView("Sequence Design"));
      await board.waitFor(`return !!document.querySelector('main tr[data-row-key="global:${D.user}"]')`, { timeout: 30000, message: "the catalogue" });
      await board.exec(`document.querySelector('main tr[data-row-key="global:${D.user}"]').click()`);
      await board.waitFor(has(`${editor} .cm-content`, `name: ${D.user}`), { timeout: 20000, message: "the source in the editor" });
      assert.ok(await click(`${editor} [role=tab]`, "Chat"), "the Chat tab");
      await board.waitFor(has(editor, "Nothing asked yet."), { timeout: 20000, message: "the empty conversation" });
      const [draft] = draftFolders();
      const draftFile = path.join(drafts(), draft, "draft.yaml");
      const kept = fs.readFileSync(draftFile, "utf8");

      // The editor's text grows past what the full disk holds, and a turn is asked for.
      assert.ok(await click(`${editor} [role=tab]`, "YAML"));
      await board.driver.findElement(By.css(`${editor} .cm-content`)).click();
      await board.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys("\n# typed on a full disk\n").perform();
      assert.ok(await click(`${editor} [role=tab]`, "Chat"));
      fill();
      const request = await board.driver.findElement(By.css(`${editor} textarea`));
      await request.sendKeys("Add a closing comment");
      assert.ok(await click(`${editor} button`, "Send"), "Send");
      await board.waitFor(failedLine(editor, `could not write draft ${draft}: `), { timeout: 20000, message: "the one-line save failure" });
      await board.screenshot("faults-draft-save-failed");
      assert.equal(fs.readFileSync(draftFile, "utf8"), kept, "the old draft is whole");
      assert.deepEqual(fs.readdirSync(path.dirname(draftFile)).sort(), ["draft.yaml", "session.json"], "no temporary file left");
      assert.equal(await request.getAttribute("value"), "Add a closing comment", "the request is kept");

      // Room again: the kept request saves the editor's text and goes out.
      fs.rmSync(filler());
      assert.ok(await click(`${editor} button`, "Send"), "Send with room");
      await board.waitFor(has(editor, "Queued: "), { timeout: 20000, message: "the queued turn" });
      assert.match(fs.readFileSync(draftFile, "utf8"), /# typed on a full disk/, "the draft saved once there was room");

      // A new draft cannot be made: no folder stays, and pressing again tries again.
      fill();
      assert.ok(await click("main button", "Author with agent"), "Author with agent");
      await board.waitFor(failedLine(panel, "could not create the draft: "), { timeout: 20000, message: "the one-line create failure" });
      assert.deepEqual(draftFolders(), [draft], "no new draft folder");
      assert.ok(await click("main button", "Author with agent"), "Author with agent again");
      await board.waitFor(failedLine(panel, "could not create the draft: "), { timeout: 20000, message: "the failure again" });
      assert.deepEqual(draftFolders(), [draft]);
      await board.screenshot("faults-new-draft-failed");

      fs.rmSync(filler());
      assert.ok(await click("main button", "Author with agent"), "Author with agent with room");
      await board.waitFor(has(panel, "my-sequence"), { timeout: 20000, message: "the new draft" });
      assert.equal(draftFolders().length, 2);
    });
  });
  // Without WebDriver: WebKit ends an automation session whose page's process
  // dies, and the driver then ends the board. The board runs on its own here
  // and the page that comes back is watched through what it asks of the
  // programs and the daemons.
  test("the page comes back and is live when its web process is killed, and stops after a fourth end in a minute", async () => {
    await board.close();
    board = null;
    const display = await ensureDisplay();
    const mark = `ORLIM_BOARD_E2E_SESSION=faults-${process.pid}-${Date.now()}`;
    const [markName, markValue] = mark.split("=");
    const env = { ...process.env, ...display.env, ...makeUserDirs(home.dir), ...home.env, ORLIM_BOARD_TEST_STORAGE_SEED: guideSeenSeed, [markName]: markValue };
    delete env.WEBKIT_INSPECTOR_SERVER;
    home.clearCalls();
    const child = spawn(boardBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    child.stderr.on("data", (c) => (log += c));
    const since = (at) => (c) => Date.parse(c.at) >= at;
    const contextRead = (at) => home.calls().some((c) => since(at)(c) && c.app === "orlim" && c.args[0] === "context" && c.args[1] === "list");
    const messagesRead = (at) => home.calls().some((c) => since(at)(c) && c.app === "messaging" && c.args[0] === "list");
    const pages = () => childrenOf(child.pid).filter((c) => c.program === "WebKitWebProcess");
    try {
      await until(() => contextRead(0), "the page's first reads", { timeout: 60000 });
      const killed = pages();
      assert.ok(killed.length >= 1, "a web process under the board");
      const started = Date.now();
      for (const p of killed) process.kill(p.pid, "SIGKILL");
      // The new page boots: it reads the contexts again.
      // The aim is 10 s; the figure is printed below, and a loaded machine gets more time.
      await until(() => contextRead(started), "the new page's first reads", { timeout: 30000 });
      const booted = Date.now() - started;
      assert.ok(pages().every((p) => !killed.some((k) => k.pid === p.pid)), "a new web process");
      // And it is live: once its start-up reads are over, a message on the
      // daemon's stream makes it read the messages.
      let count = home.calls().length;
      await until(() => {
        const now = home.calls().length;
        const quiet = now === count;
        count = now;
        return quiet;
      }, "the start-up reads to end", { timeout: 20000, every: 1000 });
      const injected = Date.now();
      daemons.messaging.injectMessage({ title: "after the web process came back", kind: "info", target: { kind: "user" } });
      await until(() => messagesRead(injected), "the page reading the new message", { timeout: 5000 });
      const live = Date.now() - injected;
      console.info(`[faults] web process killed: the page reading again after ${booted} ms; a new message read ${live} ms after it came (load ${fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0]})`);
      assert.match(log, /board: the page stopped: its web process crashed \(1 time in the last minute\); loading it again/);

      // Three more ends within the minute: the fourth is not loaded again.
      let loaded = started;
      for (let end = 2; end <= 4; end++) {
        // Each time once the page is up again.
        await until(() => contextRead(loaded), `the page up before end ${end}`, { timeout: 30000 });
        loaded = Date.now();
        for (const p of pages()) process.kill(p.pid, "SIGKILL");
        await until(() => log.includes(`(${end} times in the last minute)`), `end ${end} logged\n${log}`, { timeout: 30000 });
      }
      assert.match(log, /\(4 times in the last minute\); not loading it again on its own/);
      await new Promise((r) => setTimeout(r, 1500));
      assert.deepEqual(pages(), [], "no page loaded on its own");
      assert.equal(child.exitCode, null, "the board keeps its window");
    } finally {
      child.kill("SIGTERM");
      await endProcessesWith(carrying(mark), { graceMs: 8000 });
    }
  });
});
