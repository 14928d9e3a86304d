// The Debian package on this machine: installed with apt, the installed board
// started with every test switch set (it obeys none: an operator build cannot
// be automated, inspected or given another resource folder) and reached through
// an orlim:// link, then purged without a trace. Installing needs root; CI runs as root.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { installBundledCli } from "../standin/bundled-cli.js";
import { createHome, startDaemons } from "../standin/harness.js";
import { endProcessesWith, removeFolder, runningIn } from "../standin/lib/processes.js";
import { freePort, makeUserDirs, repoRoot } from "./lib/board.js";
import { ensureDisplay } from "./lib/display.js";
import { until } from "../standin/lib/until.js";

const packageName = "orlim-board";
const installedBinary = "/usr/bin/orlim-board";
const desktopEntry = "/usr/share/applications/orlim-board.desktop";
const mimeCache = "/usr/share/applications/mimeinfo.cache";
const aptEnv = { ...process.env, DEBIAN_FRONTEND: "noninteractive" };

const notRoot = process.getuid?.() !== 0 && "installing a package needs root (CI runs as root)";

function installed() {
  const status = spawnSync("dpkg-query", ["-W", "-f=${Status}", packageName], { encoding: "utf8" });
  return status.status === 0 && status.stdout.includes("install ok installed");
}

function apt(...args) {
  const ran = spawnSync("apt-get", ["-y", "-q", ...args], { env: aptEnv, encoding: "utf8" });
  assert.equal(ran.status, 0, `apt-get ${args.join(" ")} failed:\n${ran.stdout}\n${ran.stderr}`);
}

// The package the CI script built, or a fresh one from the operator build.
function packageFile() {
  if (process.env.ORLIM_BOARD_DEB) return path.resolve(process.env.ORLIM_BOARD_DEB);
  const out = execFileSync(path.join(repoRoot, "scripts/package.sh"), { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });
  return out.trim().split("\n").at(-1);
}

const listening = (port) =>
  new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.end(), resolve(true)));
    socket.once("error", () => resolve(false));
  });

// The installed boards running with HOME set to `home`.
function boardsOf(home) {
  return fs.readdirSync("/proc").filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === installedBinary && fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
}

// The package database is the machine's, shared with any other run on it (two
// CI runs side by side): one install-and-purge at a time. The lock goes with
// its holder, so a run that dies leaves none behind.
async function holdMachineLock() {
  const holder = spawn("flock", [path.join(os.tmpdir(), "orlim-board-package-test.lock"), "sh", "-c", "echo held; exec cat"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const [first] = await Promise.race([once(holder.stdout, "data"), once(holder, "exit").then(() => [""])]);
  assert.match(String(first), /^held/, "flock could not take the package lock");
  return async () => {
    holder.stdin.end();
    if (holder.exitCode === null) await once(holder, "exit");
  };
}

function runXdg(tool, args, env) {
  return spawnSync(tool, args, { env, encoding: "utf8", timeout: 30000 });
}

test("the package installs with apt, its board obeys no test switch and opens orlim:// links, and purging leaves nothing", { skip: notRoot }, async (t) => {
  const deb = packageFile();
  assert.ok(fs.existsSync(deb), `no package at ${deb}`);
  const release = await holdMachineLock();
  t.after(release);
  if (installed()) apt("purge", packageName);
  const home = await createHome();
  const daemons = await startDaemons(home);
  const user = makeUserDirs(home.dir);
  // A second user folder with no registration of its own: xdg-open there can
  // only find the handler through the package's desktop entry.
  const stranger = makeUserDirs();
  let files = [];
  try {
    apt("install", deb);
    assert.ok(installed(), "dpkg knows the package as installed");
    files = execFileSync("dpkg", ["-L", packageName], { encoding: "utf8" }).split("\n").filter(Boolean);
    for (const expected of [
      installedBinary,
      desktopEntry,
      "/usr/share/icons/hicolor/32x32/apps/orlim-board.png",
      "/usr/share/icons/hicolor/128x128/apps/orlim-board.png",
      "/usr/share/icons/hicolor/256x256/apps/orlim-board.png",
    ])
      assert.ok(files.includes(expected), `the package holds ${expected}`);

    const entry = fs.readFileSync(desktopEntry, "utf8");
    assert.match(entry, /^Name=Orlim$/m);
    assert.match(entry, /^MimeType=.*x-scheme-handler\/orlim;/m);
    assert.match(entry, /^Exec=\S*orlim-board %u$/m);
    // The desktop-file trigger indexed the entry for the scheme.
    assert.match(fs.readFileSync(mimeCache, "utf8"), /^x-scheme-handler\/orlim=.*orlim-board\.desktop/m);

    // Nothing in the executable reads a test switch of the board's own.
    const image = fs.readFileSync(installedBinary);
    for (const name of ["ORLIM_BOARD_DEVTOOLS", "ORLIM_BOARD_RESOURCE_DIR", "ORLIM_BOARD_TEST_", "ORLIM_BOARD_UPDATER_"])
      assert.ok(!image.includes(name), `the operator build reads ${name}`);

    const display = await ensureDisplay();
    const inspectorPort = await freePort();
    const tool = installBundledCli(path.join(home.dir, "resources"));
    const env = {
      PATH: process.env.PATH,
      ...display.env,
      ...user,
      ...home.env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      ORLIM_BOARD_DEVTOOLS: "1",
      ORLIM_BOARD_RESOURCE_DIR: path.join(home.dir, "resources"),
    };
    const board = spawn(installedBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let boardErr = "";
    board.stderr.on("data", (c) => (boardErr += c));
    try {
      // The page got as far as the install check: it read the installed tool's version...
      await until(() => home.calls().some((c) => c.app === "orlim" && c.args.join(" ") === "version --json"), `the installed tool's version read\n${boardErr}`, { timeout: 30000 });
      // ...and, in the same step, the carried one's, which is looked for beside the executable only.
      await new Promise((r) => setTimeout(r, 3000));
      assert.deepEqual(tool.calls(), [], "the board ran a tool from ORLIM_BOARD_RESOURCE_DIR");
      assert.equal(await listening(inspectorPort), false, "WebKit's inspector server listens for automation");
      assert.equal(board.exitCode, null, `the board ended early:\n${boardErr}`);

      // Its own scheme registration for this user leaves the package's menu entry visible.
      const userEntries = path.join(user.XDG_DATA_HOME, "applications");
      await until(() => fs.existsSync(path.join(userEntries, "orlim-board-url-handler.desktop")), "the user's scheme handler");
      assert.ok(!fs.existsSync(path.join(userEntries, "orlim-board.desktop")), "no user entry shadows the package's");

      // A second launch with a link hands it to the running board and ends.
      const second = spawnSync(installedBinary, ["orlim://dispatch/job/from-package"], { env, encoding: "utf8", timeout: 20000 });
      assert.equal(second.status, 0, `the second launch did not hand over:\n${second.stderr}`);

      const strangerEnv = {
        PATH: process.env.PATH,
        ...display.env,
        ...stranger,
        // The running board's socket lives in its runtime folder.
        XDG_RUNTIME_DIR: user.XDG_RUNTIME_DIR,
      };
      const handler = runXdg("xdg-mime", ["query", "default", "x-scheme-handler/orlim"], strangerEnv);
      assert.equal(handler.stdout.trim(), "orlim-board.desktop", handler.stderr);
      const opened = runXdg("xdg-open", ["orlim://dispatch/job/from-package"], strangerEnv);
      assert.equal(opened.status, 0, `xdg-open failed:\n${opened.stdout}\n${opened.stderr}`);
      // The launch xdg-open made handed over too: no second board stays open.
      await until(() => boardsOf(stranger.HOME).length === 0, "the board xdg-open started to hand over and end");
      assert.equal(board.exitCode, null, "the running board is still there");
    } finally {
      // The board first, then what it left running in its home (before the package goes).
      board.kill("SIGTERM");
      await endProcessesWith(runningIn(home.dir), { graceMs: 8000 });
    }

    apt("purge", packageName);
    assert.ok(!installed(), "the package is gone from dpkg");
    const left = files.filter((file) => {
      try {
        // Shared folders (/usr/share/icons/...) stay; anything that is ours must not.
        return !fs.statSync(file).isDirectory() || file === "/usr/share/orlim-board";
      } catch {
        return false;
      }
    });
    assert.deepEqual(left, [], "files of the package left after purge");
    assert.doesNotMatch(fs.readFileSync(mimeCache, "utf8"), /orlim-board\.desktop/, "the scheme index forgot the entry");
    assert.ok(!fs.existsSync(installedBinary));
  } finally {
    if (installed()) spawnSync("apt-get", ["-y", "-q", "purge", packageName], { env: aptEnv });
    await daemons.stop();
    await home.cleanup();
    await removeFolder(stranger.HOME);
  }
});

// The operator build's flags and strip keep what a crash record needs to name
// the throwing line: its crash probe (built beside the board with the same
// flags and strip, not packed) records the line it threw from, also when the
// error is raised inside library code inlined into a board function, and the
// packed board keeps the same debug sections within its size.
const crashSites = [
  { mode: [], file: "tools/crash_probe.cpp", message: "the crash probe failed on purpose" },
  { mode: ["vector-at"], file: "tools/crash_sites.cpp", message: "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)" },
  { mode: ["json-at"], file: "tools/crash_sites.cpp", message: "[json.exception.out_of_range.403] key 'state' not found" },
  { mode: ["json-get"], file: "tools/crash_sites.cpp", message: "[json.exception.type_error.302] type must be number, but is string" },
  { mode: ["optional-value"], file: "tools/crash_sites.cpp", message: "bad optional access" },
];

test("the operator build records a crash at the line that threw it", async () => {
  const deb = packageFile();
  const probe = path.join(path.dirname(deb), "apps/board/native/crash_probe");
  assert.ok(fs.existsSync(probe), `no crash probe at ${probe}`);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "board-crash-site-"));
  try {
    for (const site of crashSites) {
      const home = fs.mkdtempSync(path.join(scratch, "home-"));
      const ran = spawnSync(probe, site.mode, { env: { PATH: process.env.PATH, HOME: home }, encoding: "utf8" });
      const what = `crash_probe ${site.mode.join(" ")}`;
      assert.equal(ran.status, 101, `${what}: ${ran.stderr}`);
      const line = Number(ran.stdout.trim());
      assert.ok(line > 0, `${what} printed ${JSON.stringify(ran.stdout)}`);
      const crashDir = path.join(home, ".orlim", "crash");
      const files = fs.readdirSync(crashDir);
      assert.equal(files.length, 1, `${what}: crash files: ${files}`);
      const record = JSON.parse(fs.readFileSync(path.join(crashDir, files[0]), "utf8"));
      assert.equal(record.message, site.message, what);
      const file = site.file.replace(".", "\\.");
      assert.match(record.location, new RegExp(`(^|/)apps/board/native/${file}:${line}:0$`), what);
    }

    execFileSync("dpkg-deb", ["-x", deb, path.join(scratch, "unpacked")]);
    const board = path.join(scratch, "unpacked", "usr/bin/orlim-board");
    const size = fs.statSync(board).size;
    // Stripped down to compressed line tables and inlined-call records: a build that kept
    // its whole debug information would be many times this. The size itself is a figure.
    console.info(`[figure] the packed executable: ${size} bytes`);
    assert.ok(size <= 5 * 1024 * 1024, `the packed executable is ${size} bytes`);
    const sections = (file) => execFileSync("readelf", ["-S", "-W", file], { encoding: "utf8" }).match(/ \.(debug_\w+|symtab)\b/g)?.map((s) => s.trim()).sort();
    assert.deepEqual(sections(board), sections(probe), "the board and the probe are stripped alike");
    assert.ok(sections(board).includes(".debug_line"), `the packed executable's sections: ${sections(board)}`);
    assert.ok(!sections(board).includes(".symtab"), "the packed executable is stripped");
    // The records of inlined calls are in the executable itself (-wN: not read
    // from split files that the build left beside the objects).
    const inlined = spawnSync("sh", ["-c", 'readelf -wN -wi "$0" | grep -m1 -c DW_TAG_inlined_subroutine', board], { encoding: "utf8" });
    assert.equal(inlined.stdout.trim(), "1", "the packed executable keeps the records of inlined calls");
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
