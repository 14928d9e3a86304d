// The headless screenshot of scripts/run-board.sh: a fresh user's window saved
// as a picture, and nothing of that throw-away user left behind.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { boardBinary, repoRoot } from "./lib/board.js";

test("the headless screenshot is saved and its throw-away user's folder is removed", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "run-board-"));
  try {
    const tmp = path.join(dir, "tmp");
    fs.mkdirSync(tmp);
    const target = path.join(dir, "board.png");
    const env = { ...process.env, TMPDIR: tmp, ORLIM_BOARD_BIN: boardBinary };
    const child = spawn(process.execPath, [path.join(repoRoot, "tests/e2e/lib/screenshot.js"), target], { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (c) => (out += c));
    child.stderr.on("data", (c) => (out += c));
    const code = await new Promise((r) => child.once("exit", r));
    assert.equal(code, 0, out);
    assert.equal(out.trim().split("\n").at(-1), target);
    assert.deepEqual([...fs.readFileSync(target).subarray(1, 4)].map((b) => String.fromCharCode(b)).join(""), "PNG");
    assert.deepEqual(fs.readdirSync(tmp).filter((f) => f.startsWith("board-e2e-")), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
