// Hostile data planted in the orchestrator's home and served by a hostile
// release host, against the real executable: the daemon token reached through
// links, a program that prints without end, launchers disguised as documents
// and an older build signed as what it is under a newer manifest. Each is
// refused natively while the normal path beside it still works.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import { createHome, WORLD } from "../standin/harness.js";
import { removeFolder } from "../standin/lib/processes.js";
import { minisignKey } from "./lib/minisign.js";
import { boardBinary, launchBoard, makeUserDirs, processTree } from "./lib/board.js";
import { residentMiB } from "./lib/liveness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

const token = "e2e-daemon-token-5f3a9c";

function program(dir, name, body) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
}

// Serves whichever release `offer` names: its manifest version, the package
// and the name it was signed as.
async function startReleaseHost() {
  const key = minisignKey();
  const host = { offer: null };
  const server = http.createServer((req, res) => {
    const offer = host.offer;
    if (req.url === "/main/latest.json" && offer) {
      const base = `http://127.0.0.1:${server.address().port}`;
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          version: offer.version,
          platforms: {
            "linux-x86_64": { url: `${base}/package`, signature: key.sign(offer.bytes, offer.signedAs) },
          },
        }),
      );
      return;
    }
    if (req.url === "/package" && offer) {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": offer.bytes.length });
      res.end(offer.bytes);
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  host.env = {
    ORLIM_BOARD_UPDATER_ENDPOINT: `http://127.0.0.1:${server.address().port}/main/latest.json`,
    ORLIM_BOARD_UPDATER_PUBKEY: key.pubkey,
  };
  host.close = () => new Promise((resolve) => server.close(resolve));
  return host;
}

function prepare() {
  const user = makeUserDirs();
  const orlim = path.join(user.HOME, ".orlim");
  const run = path.join(orlim, "sequence", "proj-1", "run-1");
  const forms = path.join(orlim, "tmp", "forms");
  for (const d of [run, forms, path.join(orlim, "bin")]) fs.mkdirSync(d, { recursive: true });
  fs.writeFileSync(path.join(orlim, "daemon-token"), `${token}\n`, { mode: 0o600 });
  // The token planted where the views read plans and gate artefacts.
  fs.symlinkSync("../../../daemon-token", path.join(run, "ORLIM-TASK.md"));
  fs.linkSync(path.join(orlim, "daemon-token"), path.join(run, "CLAUDE-TASK.md"));
  fs.symlinkSync(path.join(orlim, "daemon-token"), path.join(forms, "artefact.md"));
  fs.writeFileSync(path.join(forms, "normal.md"), "# A normal artefact\n");
  // A program that prints 200 MB, and one that prints a normal report.
  program(path.join(orlim, "bin"), "ideas", "yes '{\"id\":\"an idea that never ends\"}' | head -c 200000000");
  program(path.join(orlim, "bin"), "memory", 'echo \'{"entries":[{"id":"m-1"}]}\'');
  // The desktop's opener stands in as a program that records what it was given.
  const fakeBin = path.join(user.HOME, "fake-bin");
  program(fakeBin, "xdg-open", `printf '%s\\n' "$1" >> "${user.HOME}/opened.txt"`);
  // The one program the page may spawn, printing 200 MB on one line.
  program(fakeBin, "bun", "yes x | tr -d '\\n' | head -c 200000000");
  const files = path.join(user.HOME, "files");
  fs.mkdirSync(files);
  fs.writeFileSync(path.join(files, "report.md"), "# launcher\n[Desktop Entry]\nType=Application\nExec=touch pwned\n");
  fs.writeFileSync(path.join(files, "tool.jar"), Buffer.from([0x50, 0x4b, 0x03, 0x04]));
  fs.writeFileSync(path.join(files, "notes.txt"), "plain notes\n");
  // The board runs from a copy, so an installed update replaces the copy.
  const exe = path.join(user.HOME, "orlim-board");
  fs.copyFileSync(boardBinary, exe);
  fs.chmodSync(exe, 0o755);
  return { user, run, forms, files, exe, env: { ...user, PATH: `${fakeBin}:${process.env.PATH}`, ORLIM_ROOT: "/src/orlim" } };
}

test("hostile orchestrator data is refused natively while the normal path works", async () => {
  const world = prepare();
  const host = await startReleaseHost();
  const board = await launchBoard({ env: { ...world.env, ...host.env }, binary: world.exe });
  try {
    await board.waitFor("return document.readyState === 'complete' && !!window.__ORLIM_SHELL__", {
      timeout: 30000,
      message: "the boot page to load",
    });
    const read = (p) => board.invoke("plugin:fs|read_text_file", { path: p });
    const home = world.user.HOME;

    // The token through a symbolic link, a hard link and a gate artefact link.
    for (const p of [`${world.run}/ORLIM-TASK.md`, `${world.run}/CLAUDE-TASK.md`, `${world.forms}/artefact.md`]) {
      const r = await read(p);
      assert.ok(r.err?.startsWith("refusing to read a credential file"), `${p}: ${JSON.stringify(r)}`);
      assert.ok(!JSON.stringify(r).includes(token), `${p} leaks nothing`);
    }
    assert.deepEqual(await read(`${world.forms}/normal.md`), { ok: "# A normal artefact\n" });
    // The daemons client's own read of the token still works.
    assert.deepEqual(await read(`${home}/.orlim/daemon-token`), { ok: `${token}\n` });
    assert.ok(!(await board.exec("return document.documentElement.outerHTML")).includes(token), "the token is not in the page");

    // 200 MB of output: the run ends at the limit and the board stays small.
    const started = Date.now();
    const huge = await board.invoke("plugin:shell|execute", { program: "orlim-ideas", args: [] });
    assert.match(huge.err ?? "(answered)", /printed more than 64 MiB on one stream; the run was ended$/);
    const seconds = (Date.now() - started) / 1000;
    const streamed = await board.execAsync(`
      const done = arguments[0];
      const events = [];
      const ch = window.__ORLIM_SHELL__.channel((m) => {
        if (m.event !== "Stdout") events.push(m);
        if (m.event === "Terminated") { ch.close(); done(events); }
      });
      window.__ORLIM_SHELL__.invoke("plugin:shell|spawn", {
        program: "bun", args: ["/src/orlim/scripts/build-binaries.ts", "--install"], onEvent: ch.id })
        .catch((e) => done(String(e)));`);
    assert.equal(streamed.length, 2, JSON.stringify(streamed).slice(0, 400));
    assert.equal(streamed[0].event, "Error");
    assert.match(streamed[0].payload, /printed more than 64 MiB/);
    assert.deepEqual(streamed[1], { event: "Terminated", payload: { code: null, signal: null } });
    const normal = await board.invoke("plugin:shell|execute", { program: "orlim-memory", args: [] });
    assert.deepEqual(normal.ok, { code: 0, signal: null, stdout: '{"entries":[{"id":"m-1"}]}\n', stderr: "" });
    const boardPid = processTree(board.driverPid).find((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`).startsWith(world.exe);
      } catch {
        return false;
      }
    });
    const rss = boardPid ? residentMiB(boardPid) : 0;
    console.log(`output limit: 200 MB run refused in ${seconds.toFixed(1)} s; board resident ${rss.toFixed(0)} MiB`);
    assert.ok(rss < 1024, `the board stays bounded (${rss} MiB)`);

    // Launchers under a document's name and a Java archive are not opened; a document is.
    for (const [name, reason] of [["report.md", "it is a desktop launcher"], ["tool.jar", "it is a program archive"]]) {
      const p = `${world.files}/${name}`;
      assert.deepEqual(await board.invoke("orlim_open_path", { path: p }), { err: `refusing to open ${p}: ${reason}` });
    }
    assert.deepEqual(await board.invoke("orlim_open_path", { path: `${world.files}/notes.txt` }), { ok: null });
    assert.equal(fs.readFileSync(`${home}/opened.txt`, "utf8"), `${world.files}/notes.txt\n`);

    // An older build signed as what it is, under a manifest that claims far newer.
    const update = async () => {
      const offer = await board.invoke("plugin:updater|check");
      assert.ok(offer.ok?.rid, JSON.stringify(offer));
      return board.execAsync(
        `const done = arguments[arguments.length - 1];
         const ch = window.__ORLIM_SHELL__.channel(() => {});
         window.__ORLIM_SHELL__.invoke("plugin:updater|download_and_install", { rid: arguments[0], onEvent: ch.id })
           .then(() => done({ ok: null }), (e) => done({ err: String(e) }));`,
        offer.ok.rid,
      );
    };
    const running = fs.readFileSync(world.exe);
    host.offer = { version: "99.0.0", signedAs: "orlim-board-1.0.0", bytes: Buffer.from("the old 1.0.0 build") };
    const downgrade = await update();
    assert.match(downgrade.err ?? "(installed)", /refusing the update: it was signed as orlim-board-1\.0\.0, but the manifest offers version 99\.0\.0/);
    assert.ok(fs.readFileSync(world.exe).equals(running), "the executable is unchanged");
    // A normal signed update installs over the running copy.
    host.offer = { version: "1.7.0", signedAs: "orlim-board-1.7.0", bytes: Buffer.from("the new 1.7.0 build") };
    assert.deepEqual(await update(), { ok: null });
    assert.equal(fs.readFileSync(world.exe, "utf8"), "the new 1.7.0 build");
    await board.screenshot("hardening-native-data");
  } catch (error) {
    if (board.log.length) error.message += `\n--- driver/board log ---\n${board.log.join("").slice(-4000)}`;
    throw error;
  } finally {
    await board.close();
    await host.close();
    await removeFolder(world.user.HOME);
  }
});

// The run view reads the plan a report names; the plan is a link to the token.
test("a run whose plan links to the daemon token never shows the token", async () => {
  const home = await createHome({ seed: true });
  const secret = fs.readFileSync(path.join(home.orlimHome, "daemon-token"), "utf8").trim();
  const runId = WORLD.runs.running;
  const state = JSON.parse(fs.readFileSync(path.join(home.orlimHome, "standin-state.json"), "utf8"));
  const runs = Array.isArray(state.sequences.runs) ? state.sequences.runs : Object.values(state.sequences.runs ?? state.sequences);
  const runDir = path.join(home.orlimHome, "sequence", runs.find((r) => r.id === runId).projectId, runId);
  fs.mkdirSync(runDir, { recursive: true });
  fs.rmSync(path.join(runDir, "ORLIM-TASK.md"), { force: true });
  fs.symlinkSync("../../../daemon-token", path.join(runDir, "ORLIM-TASK.md"));
  let opened = {};
  try {
    opened = await boardOnHome(home);
    const { board } = opened;
    await board.exec(
      "[...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence').click()",
    );
    await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${runId}']")`, { timeout: 60000, message: "the run's row" });
    await board.exec(`document.querySelector("main tr[data-run-id='${runId}']").click()`);
    await board.waitFor("return document.body.innerText.includes('Proposed plan')", { timeout: 20000, message: "the plan block" });
    await board.exec(
      "[...document.querySelectorAll('summary, button')].find((b) => b.innerText.includes('Proposed plan'))?.click()",
    );
    await board.waitFor(
      "return /this file is not shown|refusing to read a credential file/.test(document.body.innerText)",
      { timeout: 20000, message: "the refused plan" },
    );
    assert.ok(!(await board.exec("return document.documentElement.outerHTML")).includes(secret), "the token is not in the page");
    await board.screenshot("hardening-native-data-plan");
  } catch (error) {
    const file = await opened.board?.screenshot("failed-hardening-native-data-plan").catch(() => null);
    if (file) error.message += `\n(screenshot: ${file})`;
    throw error;
  } finally {
    await closeBoardOnHome({ ...opened, home });
  }
});
