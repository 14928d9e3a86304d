// Hostile calls through the page's invoke on the real executable: each is
// refused with an error while the board keeps answering, and a second launch
// that cannot be handed over exits with its error instead of opening a window.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { makeUserDirs, runBoardProcess, withBoard } from "./lib/board.js";

function prepare() {
  const user = makeUserDirs();
  const orlim = path.join(user.HOME, ".orlim");
  const tmp = path.join(orlim, "tmp");
  const outside = path.join(user.HOME, "outside");
  for (const d of [tmp, path.join(orlim, "crash"), path.join(orlim, "bin"), path.join(outside, "sub")])
    fs.mkdirSync(d, { recursive: true });
  fs.writeFileSync(path.join(outside, "secret.txt"), "SECRET");
  fs.symlinkSync(path.join(outside, "sub"), path.join(tmp, "linkdir"));
  fs.symlinkSync(path.join(outside, "new.txt"), path.join(tmp, "dl"));
  fs.writeFileSync(path.join(tmp, "latin1.txt"), Buffer.from([0x63, 0x61, 0x66, 0xe9]));
  fs.writeFileSync(Buffer.concat([Buffer.from(path.join(orlim, "crash") + "/bad"), Buffer.from([0xff]), Buffer.from(".json")]), "{}");
  // An orchestrator program whose output is not UTF-8.
  fs.writeFileSync(path.join(orlim, "bin", "ideas"), "#!/bin/sh\nprintf 'ok \\377\\376 end'\n", { mode: 0o755 });
  return { env: user };
}

test(
  "hostile page input is refused while the board keeps answering",
  withBoard("hardening-fs", prepare, async (board) => {
    const home = board.env.HOME;
    const tmp = `${home}/.orlim/tmp`;
    const alive = async (what) =>
      assert.deepEqual(await board.invoke("orlim_platform"), { ok: "linux" }, `the board answers after ${what}`);

    const nul = `/etc/passwd\u0000${"/..".repeat(20)}${tmp}/x`;
    for (const cmd of ["read_text_file", "exists", "read_dir", "mkdir", "remove"])
      assert.match((await board.invoke(`plugin:fs|${cmd}`, { path: nul })).err, /NUL byte/, cmd);
    assert.match((await board.invoke("plugin:fs|write_text_file", { path: nul, contents: "x" })).err, /NUL byte/);
    await alive("NUL paths");

    assert.match((await board.invoke("plugin:fs|read_text_file", { path: `${tmp}/linkdir/../secret.txt` })).err, /forbidden/);
    assert.match(
      (await board.invoke("plugin:fs|write_text_file", { path: `${tmp}/dl`, contents: "pwned" })).err,
      /symbolic link/,
    );
    assert.equal(fs.existsSync(`${home}/outside/new.txt`), false, "nothing was written through the link");
    assert.deepEqual(await board.invoke("plugin:fs|remove", { path: `${tmp}/linkdir` }), { ok: null });
    assert.equal(fs.existsSync(`${home}/outside/sub`), true, "removing the link left its target");
    await alive("symlink escapes");

    const refused = [
      ["plugin:path|resolve_directory", { directory: 1 }, /invalid args `directory`/],
      ["plugin:path|resolve_directory", "x", /invalid args `directory`/],
      ["plugin:fs|mkdir", { path: `${home}/.orlim/sequence-drafts/d`, options: { recursive: "yes" } }, /options\.recursive/],
      ["plugin:fs|remove", { path: `${tmp}/x`, options: { recursive: 1 } }, /options\.recursive/],
      ["plugin:fs|read_text_file", { path: `${tmp}/latin1.txt` }, /not UTF-8/],
      ["plugin:fs|exists", { path: JSON.parse("[".repeat(600) + "]".repeat(600)) }, /deeper than 512/],
    ];
    for (const [cmd, args, error] of refused) {
      assert.match((await board.invoke(cmd, args)).err ?? "(answered)", error, `${cmd} ${JSON.stringify(args).slice(0, 60)}`);
      await alive(cmd);
    }
    // A message posted past the bridge, nested far deeper than any stack.
    const deep = await board.execAsync(`
      const done = arguments[0];
      window.webkit.messageHandlers.orlimIpc.postMessage("[".repeat(200000)).then(() => done("answered"), (e) => done(String(e.message ?? e)));`);
    assert.match(deep, /deeper than 512/);
    await alive("a deeply nested message");

    const listed = await board.invoke("plugin:fs|read_dir", { path: `${home}/.orlim/crash` });
    assert.deepEqual(listed.ok.map((e) => e.name), ["bad\uFFFD.json"]);
    const ran = await board.invoke("plugin:shell|execute", { program: "orlim-ideas", args: [] });
    assert.equal(ran.ok?.stdout, "ok \uFFFD\uFFFD end", JSON.stringify(ran));
    await alive("output that is not UTF-8");

    // Over 1 MiB of arguments: the second launch exits with one line and no window.
    const big = await runBoardProcess({ env: board.env, args: Array.from({ length: 10 }, () => "a".repeat(110000)) });
    assert.equal(big.code, 1, big.stderr);
    assert.match(big.stderr, /^board: this launch's arguments are too long to hand to the running board \(\d+ bytes, at most 1048576\)\n$/);
    // The first board's socket still answers: a normal second launch is handed over.
    const normal = await runBoardProcess({ env: board.env, args: ["orlim://dispatch"] });
    assert.equal(normal.code, 0, normal.stderr);
    await alive("the refused second launch");
    await board.screenshot("hardening-fs-after-hostile-input");
  }),
);
