// The IPC bridge, plug-ins and single instance on the real executable.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { makeUserDirs, runBoardProcess, withBoard } from "./lib/board.js";
import { startNotificationService } from "./lib/notifications.js";

test(
  "inline and task commands answer through the page's invoke",
  withBoard("commands", () => ({ env: makeUserDirs() }), async (board) => {
    assert.deepEqual(await board.invoke("orlim_platform"), { ok: "linux" });
    assert.deepEqual(await board.invoke("orlim_use_binaries"), { ok: true });
    assert.deepEqual(await board.invoke("orlim_wsl_bridge"), { ok: { kind: "notWindows" } });
    assert.deepEqual(await board.invoke("orlim_platform "), { err: "Command orlim_platform  not found" });
    assert.deepEqual(await board.invoke("orlim_daemon_port_override", { daemon: 9790 }), {
      err: "invalid args `daemon` for command `orlim_daemon_port_override`: invalid type: integer `9790`, expected a string",
    });
  }),
);

function fakeProgram(dir, name, body) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, name);
  fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return file;
}

test(
  "programs run from the allow-list only, and spawn streams lines in order",
  withBoard(
    "programs",
    () => {
      const user = makeUserDirs();
      const bin = path.join(user.HOME, "fake-bin");
      fakeProgram(bin, "bun", 'for i in 1 2 3 4 5; do echo "line $i"; done; echo "oops" >&2; exit 3');
      fakeProgram(path.join(user.HOME, ".orlim/bin"), "ideas", 'echo "first"; echo "{\\"ok\\":true,\\"args\\":\\"$*\\"}"');
      return { env: { ...user, PATH: `${bin}:${process.env.PATH}`, ORLIM_ROOT: "/src/orlim" } };
    },
    async (board) => {
      const ran = await board.invoke("plugin:shell|execute", { program: "orlim-ideas", args: ["list", "--json"] });
      assert.equal(ran.ok.code, 0);
      assert.equal(ran.ok.stdout, 'first\n{"ok":true,"args":"list --json"}\n');
      assert.match((await board.invoke("plugin:shell|execute", { program: "sh", args: ["-c", "id"] })).err, /not allowed/);
      assert.match((await board.invoke("plugin:shell|spawn", { program: "orlim-ideas", args: [] })).err, /not allowed/);
      const streamed = await board.execAsync(`
        const done = arguments[0];
        const events = [];
        const ch = window.__ORLIM_SHELL__.channel((m) => {
          events.push(m);
          if (m.event === "Terminated") { ch.close(); done(events); }
        });
        window.__ORLIM_SHELL__.invoke("plugin:shell|spawn", {
          program: "bun", args: ["/src/orlim/scripts/build-binaries.ts", "--install"], onEvent: ch.id })
          .catch((e) => done(String(e)));`);
      const out = streamed.filter((m) => m.event === "Stdout").map((m) => m.payload);
      assert.deepEqual(out, ["line 1", "line 2", "line 3", "line 4", "line 5"]);
      assert.deepEqual(streamed.filter((m) => m.event === "Stderr").map((m) => m.payload), ["oops"]);
      assert.deepEqual(streamed.at(-1), { event: "Terminated", payload: { code: 3, signal: null } });
    },
  ),
);

test(
  "file-system calls outside their scope are refused, not fatal",
  withBoard("fs-scope", () => ({ env: makeUserDirs() }), async (board) => {
    const home = board.env.HOME;
    fs.mkdirSync(path.join(home, ".orlim/tmp"), { recursive: true });
    fs.writeFileSync(path.join(home, ".orlim/config.json"), "{}");
    fs.writeFileSync(path.join(home, ".orlim/daemon-token"), "t".repeat(40));
    assert.match((await board.invoke("plugin:fs|read_text_file", { path: "/etc/passwd" })).err, /forbidden path/);
    assert.match((await board.invoke("plugin:fs|read_text_file", { path: `${home}/.orlim/config.json` })).err, /forbidden/);
    assert.match(
      (await board.invoke("plugin:fs|read_text_file", { path: `${home}/.orlim/tmp/../config.json` })).err,
      /forbidden/,
    );
    assert.deepEqual(await board.invoke("plugin:fs|read_text_file", { path: `${home}/.orlim/daemon-token` }), {
      ok: "t".repeat(40),
    });
    assert.deepEqual(
      await board.invoke("plugin:fs|write_text_file", { path: `${home}/.orlim/tmp/x.json`, contents: "{}" }),
      { ok: null },
    );
    assert.match(
      (await board.invoke("plugin:fs|write_text_file", { path: `${home}/.orlim/daemon-token`, contents: "x" })).err,
      /forbidden/,
    );
    assert.deepEqual(await board.invoke("orlim_platform"), { ok: "linux" }, "the board still answers");
  }),
);

test(
  "a second launch hands its deep link to the first, which tells the page, and exits 0",
  withBoard("second-instance", () => ({ env: makeUserDirs() }), async (board) => {
    await board.execAsync(`
      const done = arguments[0];
      window.__deepLinks = [];
      window.__ORLIM_SHELL__.listen("deep-link://new-url", (e) => window.__deepLinks.push(e.payload)).then(() => done(true));`);
    const second = await runBoardProcess({ env: board.env, args: ["orlim://dispatch/job/x"] });
    assert.equal(second.code, 0, second.stderr);
    const links = await board.waitFor("return window.__deepLinks.length ? window.__deepLinks : null", {
      message: "the deep-link event",
    });
    assert.deepEqual(links, [["orlim://dispatch/job/x"]]);
  }),
);

test("notifications reach the desktop's notification service", async () => {
  const service = await startNotificationService();
  try {
    await withBoard("notifications", { env: makeUserDirs() }, async (board) => {
      assert.deepEqual(await board.invoke("plugin:notification|is_permission_granted"), { ok: true });
      assert.deepEqual(await board.invoke("plugin:notification|notify", { title: "Job finished", body: "All green" }), {
        ok: null,
      });
      assert.match((await board.invoke("plugin:notification|notify", { body: "no title" })).err, /title/);
    })();
    assert.deepEqual(service.received(), [{ app: "Orlim", summary: "Job finished", body: "All green" }]);
  } finally {
    await service.stop();
  }
});
