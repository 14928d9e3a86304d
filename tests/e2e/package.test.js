// The Debian package on this machine: installed with apt, the installed board
// started and reached through an orlim:// link, then purged without a trace.
// Installing needs root; CI runs as root.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { launchBoard, makeUserDirs, repoRoot } from "./lib/board.js";
import { ensureDisplay } from "./lib/display.js";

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

function runXdg(tool, args, env) {
  return spawnSync(tool, args, { env, encoding: "utf8", timeout: 30000 });
}

test("the package installs with apt, its board opens orlim:// links, and purging leaves nothing", { skip: notRoot }, async () => {
  const deb = packageFile();
  assert.ok(fs.existsSync(deb), `no package at ${deb}`);
  if (installed()) apt("purge", packageName);
  const user = makeUserDirs();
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

    const board = await launchBoard({ binary: installedBinary, env: user });
    try {
      await board.waitFor("return document.readyState === 'complete' && !!window.__ORLIM_SHELL__ && !!document.getElementById('root')", {
        message: "the installed board's boot page",
      });
      assert.deepEqual(await board.invoke("orlim_platform"), { ok: "linux" });
      // Its own scheme registration for this user leaves the package's menu entry visible.
      const userEntries = path.join(user.XDG_DATA_HOME, "applications");
      for (const deadline = Date.now() + 20000; !fs.existsSync(path.join(userEntries, "orlim-board-url-handler.desktop")) && Date.now() < deadline; )
        await new Promise((r) => setTimeout(r, 200));
      assert.ok(fs.existsSync(path.join(userEntries, "orlim-board-url-handler.desktop")), "the user's scheme handler");
      assert.ok(!fs.existsSync(path.join(userEntries, "orlim-board.desktop")), "no user entry shadows the package's");
      await board.screenshot("package-installed-boot");
      await board.execAsync(`const done = arguments[0];
        window.__deepLinks = [];
        window.__ORLIM_SHELL__.listen("deep-link://new-url", (e) => window.__deepLinks.push(e.payload)).then(() => done(true));`);

      const display = await ensureDisplay();
      const env = {
        PATH: process.env.PATH,
        ...display.env,
        ...stranger,
        // The running board's socket lives in its runtime folder.
        XDG_RUNTIME_DIR: user.XDG_RUNTIME_DIR,
      };
      const handler = runXdg("xdg-mime", ["query", "default", "x-scheme-handler/orlim"], env);
      assert.equal(handler.stdout.trim(), "orlim-board.desktop", handler.stderr);
      const opened = runXdg("xdg-open", ["orlim://dispatch/job/from-package"], env);
      assert.equal(opened.status, 0, `xdg-open failed:\n${opened.stdout}\n${opened.stderr}`);
      const links = await board.waitFor("return window.__deepLinks.length ? window.__deepLinks : null", {
        message: "the link handed over to the running board",
      });
      assert.deepEqual(links, [["orlim://dispatch/job/from-package"]]);
    } finally {
      await board.close();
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
    for (const dirs of [user, stranger]) fs.rmSync(dirs.HOME, { recursive: true, force: true });
  }
});
