// A hostile page script cannot stretch the program allow-list: options that
// run other code, extra environment and a working folder are refused, while
// the forms the board runs still work.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { makeUserDirs, withBoard } from "./lib/board.js";

let user;
let repo;
let marker;

function setUp() {
  user = makeUserDirs();
  repo = path.join(user.HOME, "work", "repo");
  marker = path.join(user.HOME, "ran");
  fs.mkdirSync(repo, { recursive: true });
  const git = (...args) => execFileSync("git", ["-C", repo, ...args], { stdio: "ignore" });
  git("init", "-q", "-b", "trunk");
  git("-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "first");
  fs.mkdirSync(path.join(user.HOME, ".orlim/bin"), { recursive: true });
  fs.writeFileSync(path.join(user.HOME, ".orlim/bin/orlim"), '#!/bin/sh\necho "orlim $*"\n', { mode: 0o755 });
  return { env: user };
}

test(
  "program runs outside the board's own forms are refused and the board keeps answering",
  withBoard("hardening-exec", setUp, async (board) => {
    const execute = (program, args, options) => board.invoke("plugin:shell|execute", { program, args, options });
    const refusals = [
      ["git -c alias", ["git", ["-c", `alias.x=!touch ${marker}`, "x"], {}], /not run with these arguments/],
      ["git -C with -c", ["git", ["-C", repo, "-c", `core.pager=touch ${marker}`, "log"], {}], /not run with these arguments/],
      ["git --exec-path", ["git", [`--exec-path=${user.HOME}`, "-C", repo, "rev-parse", "--abbrev-ref", "HEAD"], {}], /not run with these arguments/],
      ["bun -e", ["bun", ["-e", `require("fs").writeFileSync(${JSON.stringify(marker)}, "")`], {}], /not run with these arguments/],
      ["LD_PRELOAD", ["orlim", ["version"], { env: { LD_PRELOAD: `${user.HOME}/.orlim/tmp/x.so` } }], /no environment variable LD_PRELOAD/],
      [
        "GIT_CONFIG_*",
        ["git", ["-C", repo, "rev-parse", "--abbrev-ref", "HEAD"], { env: { GIT_CONFIG_COUNT: "1", GIT_CONFIG_KEY_0: "core.fsmonitor", GIT_CONFIG_VALUE_0: `touch ${marker}` } }],
        /no environment variable GIT_CONFIG_/,
      ],
      ["outside cwd", ["orlim", ["version"], { cwd: "/etc" }], /working folder/],
    ];
    for (const [what, [program, args, options], expected] of refusals) {
      const answer = await execute(program, args, options);
      assert.ok(answer.err, `${what} ran: ${JSON.stringify(answer)}`);
      assert.match(answer.err, expected, what);
    }
    assert.equal(fs.existsSync(marker), false, "a refused run left its mark");

    const branch = await execute("git", ["-C", repo, "rev-parse", "--abbrev-ref", "HEAD"], {});
    assert.deepEqual(branch.ok && { code: branch.ok.code, stdout: branch.ok.stdout }, { code: 0, stdout: "trunk\n" });
    const own = await execute("orlim", ["version", "--json"], { env: { ORLIM_CONTEXT: "work" } });
    assert.equal(own.ok?.stdout, "orlim version --json\n");
  }),
);
