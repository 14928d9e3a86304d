// Drives the real orlim-board through WebKitWebDriver.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { WebDriver, Capabilities } from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";
import { carrying, endProcessesWith, processesWith } from "../../standin/lib/processes.js";
import { ensureDisplay } from "./display.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
export const boardBinary =
  process.env.ORLIM_BOARD_BIN ?? path.join(repoRoot, "build/test/apps/board/native/orlim-board");
export const artifactsDir = path.join(repoRoot, "tests/e2e/artifacts");

export async function freePort() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

async function waitForPort(port, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => (socket.end(), resolve(true)));
      socket.once("error", () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing listens on port ${port}`);
}

function childrenOf(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// The tree as it is now, for measuring it; ending it goes by the mark (see close()).
export function processTree(pid) {
  return [pid, ...childrenOf(pid).flatMap(processTree)];
}

// A throw-away user: HOME, XDG folders and a private runtime folder.
export function makeUserDirs(base = fs.mkdtempSync(path.join(os.tmpdir(), "board-e2e-"))) {
  const dirs = {
    HOME: base,
    XDG_RUNTIME_DIR: path.join(base, "run"),
    XDG_DATA_HOME: path.join(base, "data"),
    XDG_CACHE_HOME: path.join(base, "cache"),
    XDG_CONFIG_HOME: path.join(base, "config"),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  return dirs;
}

// Local storage stored before the page runs: the guide chooser counts as seen.
export const guideSeenSeed = JSON.stringify({ "board:guide-chooser-seen": "true" });

// Starts the board under a fresh WebDriver session. `env` is added to the
// board's environment (the driver passes its own on to the board).
// The board paints without compositing, and WebKit answers a screenshot only
// after its next paint: while it waits, an invisible pixel is repainted so that
// a page where nothing changes is captured too.
export async function capturePng(driver) {
  const nudge = `const done = arguments[0];
    const n = document.createElement("div");
    n.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0";
    document.documentElement.append(n);
    let k = 0;
    window.__screenshotNudge = setInterval(() => { n.style.opacity = k++ % 2 ? "0" : "0.01"; }, 50);
    window.__screenshotNudgeNode = n;
    done();`;
  const stop = "clearInterval(window.__screenshotNudge); window.__screenshotNudgeNode?.remove();";
  await driver.executeAsyncScript(nudge).catch(() => undefined);
  try {
    return Buffer.from(await driver.takeScreenshot(), "base64");
  } finally {
    await driver.executeScript(stop).catch(() => undefined);
  }
}

let launches = 0;

// The marks of sessions not closed yet. A setup that fails between launching a
// board and handing it to its after() hook leaves one open; the runner ends the
// file's process once its tests are done (--test-force-exit), and whatever
// still bears such a mark is killed with it.
const unclosed = new Set();
process.on("exit", () => {
  for (const mark of unclosed)
    for (const pid of processesWith(carrying(mark))) {
      try {
        process.kill(pid, "SIGKILL");
      } catch { /* gone */ }
    }
});

export async function launchBoard({ env = {}, args = [], binary = boardBinary, screen } = {}) {
  const display = await ensureDisplay({ screen });
  const port = await freePort();
  // Every process of this session inherits the mark: the driver, the board, its web
  // processes and each program it runs, also one whose parent has ended.
  const session = `${process.pid}-${++launches}-${Date.now()}`;
  // The guide chooser opens over a fresh shell; a suite that wants it passes its own seed.
  const boardEnv = {
    ...process.env,
    ...display.env,
    ORLIM_BOARD_TEST_STORAGE_SEED: guideSeenSeed,
    ...env,
    ORLIM_BOARD_E2E_SESSION: session,
  };
  const mark = `ORLIM_BOARD_E2E_SESSION=${session}`;
  unclosed.add(mark);
  const log = [];
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env: boardEnv, stdio: ["ignore", "pipe", "pipe"] });
  driverProcess.stdout.on("data", (c) => log.push(String(c)));
  driverProcess.stderr.on("data", (c) => log.push(String(c)));
  await waitForPort(port, 15000);
  const caps = new Capabilities();
  caps.set("webkitgtk:browserOptions", { binary, args });
  const driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`)), caps);
  await driver.manage().setTimeouts({ script: 30000 });
  let closing;
  const board = {
    driver,
    driverPid: driverProcess.pid,
    env: boardEnv,
    log,
    // Runs `invoke` in the page and returns {ok: value} or {err: message}.
    invoke(cmd, invokeArgs = {}) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__ORLIM_SHELL__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: String(e) }));`,
        cmd,
        invokeArgs,
      );
    },
    exec(script, ...scriptArgs) {
      return driver.executeScript(script, ...scriptArgs);
    },
    execAsync(script, ...scriptArgs) {
      return driver.executeAsyncScript(script, ...scriptArgs);
    },
    async waitFor(script, { timeout = 15000, message = script } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const value = await driver.executeScript(script);
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for: ${message}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async screenshot(name) {
      fs.mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, `${name}.png`);
      fs.writeFileSync(file, await capturePng(driver));
      return file;
    },
    // Everything the session started must be gone before the caller removes its folders:
    // the board is stopped first, then whatever bears the mark (a program started while
    // the board closed among them) is ended and waited for.
    // A second call waits for the first.
    close() {
      closing ??= (async () => {
        try {
          await driver.quit();
        } catch {
          // The board may already be gone.
        }
        driverProcess.kill();
        await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once("exit", r)));
        await endProcessesWith(carrying(mark), { graceMs: 8000 });
        unclosed.delete(mark);
      })();
      return closing;
    },
  };
  if (binary === boardBinary)
    await board.waitFor("return document.readyState === 'complete' && !!window.__ORLIM_SHELL__", {
      timeout: 60000,
      message: "the boot page to load",
    });
  return board;
}

// Runs the executable directly (as a second launch would) and resolves with its exit code and output.
export function runBoardProcess({ env, args = [], timeout = 20000 }) {
  return new Promise((resolve, reject) => {
    const child = spawn(boardBinary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (c) => (stdout += c));
    child.stderr.on("data", (c) => (stderr += c));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`orlim-board did not exit within ${timeout} ms\n${stderr}`));
    }, timeout);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// A test body that gets a running board; a failure saves a screenshot first.
export function withBoard(name, options, body) {
  return async () => {
    const board = await launchBoard(typeof options === "function" ? await options() : options);
    try {
      await body(board);
    } catch (error) {
      try {
        const file = await board.screenshot(`failed-${name.replace(/[^a-z0-9]+/gi, "-")}`);
        error.message += `\n(screenshot: ${file})`;
      } catch {
        // no screenshot to be had
      }
      if (board.log.length) error.message += `\n--- driver/board log ---\n${board.log.join("").slice(-4000)}`;
      throw error;
    } finally {
      await board.close();
    }
  };
}
