// The home's config.json made hostile, against the real executable: a named
// pipe nobody writes to, a link to /dev/zero, a 1 GiB (sparse) file and 10 MB
// of valid but deeply nested JSON. Each is refused unread, so the board comes
// up in the time it takes without a config.json, holds the memory it holds
// then, and answers what it answers for a missing file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { createHome } from "../standin/harness.js";
import { launchBoard, makeUserDirs, processTree } from "./lib/board.js";
import { residentMiB } from "./lib/liveness.js";

const variants = [
  ["missing", () => {}],
  ["a named pipe", (file) => execFileSync("mkfifo", [file])],
  ["a link to /dev/zero", (file) => fs.symlinkSync("/dev/zero", file)],
  ["a 1 GiB file", (file) => {
    fs.writeFileSync(file, JSON.stringify({ env: { ORLIM_DISPATCH_HTTP_PORT: "1" } }));
    fs.truncateSync(file, 1 << 30);
  }],
  ["10 MB of nested JSON", (file) => {
    const depth = 5 * 1000 * 1000;
    fs.writeFileSync(file, "[".repeat(depth) + "]".repeat(depth));
  }],
];

// What the board answers from config.json, as the page reads it.
const answers = async (board) => ({
  ports: await Promise.all(
    ["dispatch", "sequence", "scheduler", "messaging"].map((daemon) => board.invoke("orlim_daemon_port_override", { daemon })),
  ),
  telemetry: await board.invoke("orlim_telemetry_consent"),
});

// The board's own executable among the processes under the driver.
function boardMiB(board) {
  return processTree(board.driverPid)
    .filter((pid) => {
      try {
        return path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === "orlim-board";
      } catch {
        return false;
      }
    })
    .reduce((sum, pid) => sum + residentMiB(pid), 0);
}

test("a hostile config.json is passed over: the board starts in its normal time and answers as without one", async () => {
  const seen = [];
  let edited;
  for (const [name, make] of variants) {
    const home = await createHome({ seed: false });
    let board;
    try {
      const file = path.join(home.orlimHome, "config.json");
      fs.rmSync(file, { force: true });
      make(file);
      const env = { ...makeUserDirs(home.dir), ...home.env, ORLIM_TELEMETRY: "" };
      for (const key of Object.keys(env)) if (/^ORLIM_.*_HTTP_PORT$/.test(key)) delete env[key];
      const started = Date.now();
      board = await launchBoard({ env });
      await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", {
        timeout: 60000,
        message: `the main shell with config.json ${name}`,
      });
      const seconds = (Date.now() - started) / 1000;
      const mib = boardMiB(board);
      seen.push({ name, seconds, mib, answers: await answers(board) });
      if (seen.length === 1) {
        // A port written while the board runs counts from the next call.
        fs.rmSync(file, { recursive: true, force: true });
        fs.writeFileSync(file, JSON.stringify({ env: { ORLIM_DISPATCH_HTTP_PORT: "9790" } }));
        edited = await board.invoke("orlim_daemon_port_override", { daemon: "dispatch" });
      }
      await board.screenshot(`home-config-${name.replace(/\W+/g, "-")}`);
    } finally {
      await board?.close();
      await home.cleanup();
    }
  }
  console.log(seen.map((s) => `${s.name}: ${s.seconds.toFixed(1)} s, ${s.mib.toFixed(0)} MiB`).join("\n"));
  const [missing, ...hostile] = seen;
  assert.deepEqual(missing.answers, { ports: Array(4).fill({ ok: null }), telemetry: { ok: null } });
  assert.deepEqual(edited, { ok: "9790" }, "the edited config.json was not read again");
  for (const s of hostile) {
    assert.deepEqual(s.answers, missing.answers, s.name);
    // Normal time: within a few seconds of the start without a file, on a loaded machine too.
    assert.ok(s.seconds < missing.seconds * 2 + 10, `${s.name}: ${s.seconds} s against ${missing.seconds} s`);
    assert.ok(s.mib < missing.mib + 200, `${s.name}: ${s.mib} MiB against ${missing.mib} MiB`);
  }
});
