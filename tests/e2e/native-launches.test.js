// What the running executable launches and is launched with: its window's
// icon, a terminal handed over at its limit, and second launches that either
// open their link or say they did not.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { makeUserDirs, runBoardProcess, withBoard } from "./lib/board.js";

function run(program, args, env) {
  return new Promise((resolve) => {
    execFile(program, args, { env, timeout: 20000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }),
    );
  });
}

test(
  "the window has its icon, a terminal is let go at its hand-over, and a second launch opens its link or says it did not",
  withBoard(
    "native-launches",
    () => {
      const user = makeUserDirs();
      const bin = path.join(user.HOME, "fake-bin");
      fs.mkdirSync(bin, { recursive: true });
      // A terminal that stays in the foreground until its session ends.
      fs.writeFileSync(
        path.join(bin, "x-terminal-emulator"),
        `#!/bin/sh\necho opened\nsleep 3\ntouch "$HOME/terminal-ran-on"\n`,
        { mode: 0o755 },
      );
      return { env: { ...user, PATH: `${bin}:${process.env.PATH}` } };
    },
    async (board) => {
      // The icon built into the executable, whether or not one is installed.
      const icon = await run("xprop", ["-name", "Orlim", "_NET_WM_ICON"], board.env);
      assert.equal(icon.code, 0, icon.stderr);
      assert.match(icon.stdout, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\)/);

      const started = Date.now();
      const terminal = await board.invoke("plugin:shell|execute", {
        program: "x-terminal-emulator",
        args: ["-e", "tmux", "attach-session", "-t", "job-1"],
        options: { kind: "launch", timeoutMs: 500 },
      });
      assert.deepEqual(terminal, {
        ok: { code: null, signal: null, stdout: "opened\n", stderr: "", handedOverAfterMs: 500 },
      });
      assert.ok(Date.now() - started < 2500, "answered at the hand-over, not at the terminal's end");
      const marker = path.join(board.env.HOME, "terminal-ran-on");
      for (let i = 0; i < 100 && !fs.existsSync(marker); i++) await new Promise((r) => setTimeout(r, 100));
      assert.ok(fs.existsSync(marker), "the terminal was left running");

      await board.execAsync(`
        const done = arguments[0];
        window.__deepLinks = [];
        window.__ORLIM_SHELL__.listen("deep-link://new-url", (e) => window.__deepLinks.push(...e.payload)).then(() => done(true));`);
      const links = Array.from({ length: 12 }, (_, i) => `orlim://dispatch/job/launch-${i}`);
      const launched = await Promise.all(links.map((link) => runBoardProcess({ env: board.env, args: [link] })));
      const opened = links.filter((_, i) => launched[i].code === 0);
      for (const [i, result] of launched.entries()) {
        if (result.code !== 0) {
          assert.equal(result.code, 1, result.stderr);
          assert.match(result.stderr, /^board: the running board (did not answer|refused) this launch/m);
        }
      }
      // A launch that said it was not taken never arrives later.
      await new Promise((r) => setTimeout(r, 1500));
      const arrived = await board.exec("return window.__deepLinks");
      assert.deepEqual([...arrived].sort(), [...opened].sort());
      assert.ok(opened.length > 0, "some launch was taken");
    },
  ),
);
