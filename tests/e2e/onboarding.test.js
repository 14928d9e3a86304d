// The first-run screens on the real executable: the provision wizard over a
// carried command-line tool, the upgrade screen, and the WSL bootstrap
// wizard against a fake wsl.exe.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { installBundledCli } from "../standin/bundled-cli.js";
import { createHome, startDaemons } from "../standin/harness.js";
import { makeUserDirs, repoRoot, withBoard } from "./lib/board.js";

const shellShown = "return !!document.querySelector('[data-testid=board-root]')";
const pageText = "return document.body.innerText";
const fakeWsl = path.join(repoRoot, "apps/board/native/tests/fixtures/wsl/fake_wsl.cjs");

async function standinUser({ provisioned = true, bundled = {} } = {}) {
  const home = await createHome();
  await startDaemons(home);
  if (!provisioned) fs.rmSync(path.join(home.orlimHome, "setup-complete"));
  const resources = path.join(home.dir, "resources");
  const tool = installBundledCli(resources, { lineDelayMs: 200, ...bundled });
  const env = { ...makeUserDirs(home.dir), ...home.env, ORLIM_BOARD_RESOURCE_DIR: resources };
  return { home, tool, env };
}

async function settledScreenshot(board, name) {
  await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)));");
  return board.screenshot(name);
}

// axe-core run inside the page (the webdriverjs wrapper cannot tell WebKit's window handles apart).
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// Serious and critical findings fail the test; the others are printed.
// `within` narrows the run to one element (the main shell has findings of its own).
async function checkAccessibility(board, label, within = "html") {
  const { violations } = await board.execAsync(
    `${axeSource}\nconst done = arguments[arguments.length - 1];
     axe.run(document.querySelector(arguments[0]), { resultTypes: ["violations"] }).then((r) => done({ violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target })) })) }), (e) => done({ violations: [{ id: "axe-error", impact: "critical", help: String(e), nodes: [] }] }));`,
    within,
  );
  const blocking = violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  for (const v of violations) if (!blocking.includes(v)) console.log(`${label}: axe ${v.impact} ${v.id}: ${v.help}`);
  assert.deepEqual(
    blocking.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`),
    [],
    `${label}: serious accessibility findings`,
  );
}

const button = (board, label) => board.driver.findElement(By.xpath(`//button[normalize-space()='${label}']`));

test("a home without setup-complete asks the carried tool's questions, installs with the answers and reaches the shell, where the guide opens", async () => {
  const standin = await standinUser({ provisioned: false, bundled: { echoAnswers: true } });
  const { home, tool } = standin;
  // Fresh storage: this is the operator's first run, so the guide chooser opens over the shell.
  const env = { ...standin.env, ORLIM_BOARD_TEST_STORAGE_SEED: "{}" };
  const secret = "s3cret-passw0rd-never-shown";
  try {
    await withBoard("onboarding-provision", { env }, async (board) => {
      await board.waitFor("return !!document.querySelector('[data-testid=provision-wizard] fieldset')", { message: "the questions" });
      const questions = await board.exec(pageText);
      assert.match(questions, /Where the database runs/);
      assert.match(questions, /Ollama has no install route for this machine\./);
      assert.doesNotMatch(questions, /Database URL/, "a question asked only for a remote database is hidden");
      assert.equal(await board.exec("return document.querySelector('input[type=checkbox][disabled]').checked"), false);
      await settledScreenshot(board, "onboarding-provision-questions");
      await checkAccessibility(board, "provision questions");

      await board.driver.findElement(By.css("input[type=radio][value=remote]")).click();
      await board.waitFor("return !!document.querySelector('input[type=password]')", { message: "the remote database questions" });
      assert.equal(await button(board, "Install and set up").isEnabled(), false, "a blank required URL blocks the install");
      await board.driver.findElement(By.css("input[type=url]")).sendKeys("postgres://op@db:5432/orlim");
      await board.driver.findElement(By.css("input[type=password]")).sendKeys(secret);
      await settledScreenshot(board, "onboarding-provision-remote");
      assert.doesNotMatch(await board.exec(pageText), new RegExp(secret));

      await button(board, "Install and set up").click();
      await board.waitFor("return document.querySelector('[data-testid=setup-log]')?.textContent.includes('starting the database')", {
        message: "the live log",
      });
      assert.match(await board.exec(pageText), /Installing…/);
      await settledScreenshot(board, "onboarding-provision-running");
      await board.waitFor("return !!document.querySelector('[data-testid=setup-results]')", { timeout: 20000, message: "the results" });
      const results = await board.exec(pageText);
      assert.match(results, /Orlim is set up/);
      // The tool echoed its answers into the log: the secret is masked there.
      assert.match(results, /"db\.password":"••••••"/);
      assert.doesNotMatch(results, new RegExp(secret));
      await settledScreenshot(board, "onboarding-provision-results");

      const run = tool.calls().find((c) => c.args[0] === "setup" && c.args[1] === "--answers");
      assert.ok(run, "setup ran with an answers file");
      assert.equal(run.answersMode, "600");
      assert.deepEqual(run.answers, {
        "db.target": "remote",
        "db.url": "postgres://op@db:5432/orlim",
        "db.password": secret,
        tmux: true,
        "ollama.target": false,
      });
      assert.ok(!fs.existsSync(run.answersPath), "the answers file is removed after the run");
      assert.doesNotMatch(board.log.join(""), new RegExp(secret), "the secret is not in the board's output");

      await button(board, "Continue").click();
      await board.waitFor(shellShown, { timeout: 20000, message: "the main shell" });
      assert.ok(fs.existsSync(path.join(home.orlimHome, "setup-complete")));

      await board.waitFor("return !!document.querySelector('[role=dialog]')", { message: "the guide chooser" });
      assert.equal(await board.exec("return document.querySelector('nav [aria-current=page]')?.getAttribute('aria-label')"), "Sequence");
      // The chooser moves the focus to its first choice once it has opened.
      await board.waitFor(
        `return document.activeElement?.textContent === ${JSON.stringify("Write your first codePoint orlim at a repo and take one small change from brief to pull request.")}`,
        { message: "the focus on the first choice" },
      );
      await settledScreenshot(board, "onboarding-guide-chooser");
      await checkAccessibility(board, "guide chooser", "[role=dialog]");
      await board.driver.findElement(By.xpath("//button[.//span[normalize-space()='Write your first code']]")).click();
      await board.waitFor("return !!document.querySelector('aside[aria-label=\"Guided path\"] [aria-label=done]')", {
        timeout: 20000,
        message: "a probed step done",
      });
      assert.deepEqual(
        await board.exec("return ['board:guide-path', 'board:guide-chooser-seen', 'board:guide-dock-collapsed'].map((k) => localStorage.getItem(k))"),
        ["first-code", "true", "false"],
      );
      await settledScreenshot(board, "onboarding-guide-dock");

      await board.driver.findElement(By.css("header button[aria-label=Help], header button[title=Help]")).click();
      await board.waitFor("return document.querySelector('[role=dialog] h2')?.textContent === 'Help'", { message: "the help dialog" });
      await settledScreenshot(board, "onboarding-help");
      await board.driver.findElement(By.xpath("//button[.//span[normalize-space()='Guided paths']]")).click();
      await board.waitFor("return document.querySelector('[role=dialog] h2')?.textContent === 'What do you want to do first?'", { message: "the chooser from help" });
      await button(board, "Skip for now").click();
      await board.waitFor("return !document.querySelector('[role=dialog]')", { message: "the chooser closed" });
      assert.equal(await board.exec("return localStorage.getItem('board:guide-path')"), "first-code", "skipping keeps the path");
    })();
  } finally {
    await home.cleanup();
  }
});

test("a carried tool newer than the installed one offers the upgrade; a failed upgrade says so, and Not now reaches the shell", async () => {
  const { home, env } = await standinUser({ bundled: { version: "1.7.0", code: 1, lineDelayMs: 50 } });
  try {
    await withBoard("onboarding-upgrade", { env }, async (board) => {
      await board.waitFor("return !!document.querySelector('[data-testid=cli-upgrade]')", { message: "the upgrade screen" });
      await board.waitFor("return document.body.innerText.includes('Nothing is in flight.')", { message: "the quiescence read" });
      const text = await board.exec(pageText);
      assert.match(text, /The command-line tools are out of date/);
      assert.match(text, /This app ships orlim 1\.7\.0, but ~\/\.orlim\/bin is running 1\.6\.1\./);
      assert.equal(await button(board, "Update now").isEnabled(), true);
      await settledScreenshot(board, "onboarding-upgrade");
      await checkAccessibility(board, "upgrade screen");

      await button(board, "Update now").click();
      await board.waitFor("return !!document.querySelector('[data-testid=cli-upgrade] [role=alert]')", { timeout: 20000, message: "the failure" });
      assert.match(await board.exec(pageText), /The update failed: orlim setup exited 1\s*You can run orlim update in a terminal instead\./);
      assert.match(await board.exec("return document.querySelector('[data-testid=setup-log]').textContent"), /running migrations/);
      await settledScreenshot(board, "onboarding-upgrade-failed");
      await button(board, "Not now").click();
      await board.waitFor(shellShown, { message: "the main shell" });
    })();
  } finally {
    await home.cleanup();
  }
});

test("an upgrade whose run succeeds reaches the shell, whatever its report lists", async () => {
  const report = {
    kind: "setup-report",
    version: 1,
    items: [
      { id: "db.target", outcome: "installed" },
      { id: "tmux", outcome: "failed" },
      { id: "ollama.target", outcome: "unsupported" },
    ],
    deferred: [],
  };
  const { home, tool, env } = await standinUser({ bundled: { version: "1.7.0", report, lineDelayMs: 50 } });
  try {
    await withBoard("onboarding-upgrade-unsupported", { env }, async (board) => {
      await board.waitFor("return !!document.querySelector('[data-testid=cli-upgrade]')", { message: "the upgrade screen" });
      await board.waitFor("return document.body.innerText.includes('Nothing is in flight.')", { message: "the quiescence read" });
      await button(board, "Update now").click();
      // The install check runs again and finds the carried version installed.
      await board.waitFor(shellShown, { timeout: 30000, message: "the main shell after the upgrade" });
      assert.doesNotMatch(await board.exec(pageText), /The update failed/);
      const setups = tool.calls().filter((c) => c.args[0] === "setup" && c.answers);
      assert.equal(setups.length, 1, "one setup run");
    })();
  } finally {
    await home.cleanup();
  }
});

// A fake wsl.exe answering from a scenario file that the test can rewrite.
function fakeWslProgram(dir) {
  const scenario = path.join(dir, "wsl.scenario.json");
  const program = path.join(dir, "wsl.exe");
  const q = (s) => `'${s.replace(/'/g, `'\\''`)}'`;
  fs.writeFileSync(program, `#!/bin/sh\nFAKE_WSL_SCENARIO=${q(scenario)} exec ${q(process.execPath)} ${q(fakeWsl)} "$@"\n`, { mode: 0o755 });
  const utf16 = (text) => ({ text, encoding: "utf16le" });
  const rules = {
    refused: [{ any: true, code: -1, stderr: utf16("Access is denied.\r\nError code: Wsl/0x80070005\r\n") }],
    absent: [{ any: true, code: -1, stdout: utf16("The Windows Subsystem for Linux optional component is not enabled.\r\nError code: Wsl/0x8007019e\r\n") }],
    noDistro: [
      { args: ["--version"], stdout: utf16("WSL version: 2.3.26.0\r\nKernel version: 5.15.167.4-1\r\n") },
      { args: ["--status"], stdout: utf16("Default Version: 2\r\n") },
      {
        args: ["--list", "--verbose"],
        code: -1,
        stdout: utf16("Windows Subsystem for Linux has no installed distributions.\r\nUse 'wsl.exe --list --online' to list available distributions.\r\n"),
      },
      { any: true, code: -1, stdout: utf16("There is no distribution with the supplied name.\r\n") },
    ],
  };
  return {
    program,
    use: (name) => fs.writeFileSync(scenario, JSON.stringify({ rules: rules[name] })),
  };
}

test("on Windows a refused WSL probe offers a re-check, and a machine without a distribution shows the first step", async () => {
  const { home, env } = await standinUser({ provisioned: false });
  const wsl = fakeWslProgram(home.dir);
  wsl.use("refused");
  try {
    await withBoard(
      "onboarding-wsl",
      { env: { ...env, ORLIM_BOARD_TEST_IS_WINDOWS: "1", ORLIM_BOARD_TEST_WSL_PROGRAM: wsl.program } },
      async (board) => {
        await board.waitFor("return !!document.querySelector('[data-testid=wsl-bootstrap]')", { timeout: 20000, message: "the WSL wizard" });
        const refused = await board.exec(pageText);
        assert.match(refused, /Orlim cannot set up WSL2 on this machine/);
        assert.match(refused, /Windows refused to report on WSL: Access is denied\./);
        await settledScreenshot(board, "onboarding-wsl-blocked");

        // The blocked card has no button: the operator acts outside the board, and a reloaded page reads the machine afresh.
        wsl.use("absent");
        await board.driver.navigate().refresh();
        await board.waitFor("return document.body.innerText.includes('Install Windows Subsystem for Linux')", { message: "the WSL install step" });
        assert.equal(await button(board, "Install WSL").isEnabled(), true);
        await settledScreenshot(board, "onboarding-wsl-install-wsl");

        // The install card has no re-check of its own: a reloaded page reads the machine afresh.
        wsl.use("noDistro");
        await board.driver.navigate().refresh();
        await board.waitFor("return document.body.innerText.includes('Install Ubuntu-24.04 for Orlim')", { message: "the install step" });
        const step = await board.exec(pageText);
        assert.match(step, /WSL2 is installed, and there is no Linux distro for orlim to live in\./);
        assert.equal(await button(board, "Install Ubuntu-24.04").isEnabled(), true);
        await settledScreenshot(board, "onboarding-wsl-install-distro");
        await checkAccessibility(board, "WSL wizard");
      },
    )();
  } finally {
    await home.cleanup();
  }
});
