// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../../bridge/testing/fake-shell";
import { refreshBackendHome } from "../../backend/home";
import { defaultBranch, isPullRequestUrl, pullRequestState, sourceControlRunner, type ProgramOutcome, type SourceControlRunner } from ".";

let shell: FakeShell;
beforeEach(async () => {
  shell = installFakeShell();
  await refreshBackendHome();
});
afterEach(() => shell.uninstall());

test.each([
  ["https://github.com/orlim/board/pull/42", true],
  ["https://github.com/orlim/board/pull/42/files", true],
  ["https://github.com/orlim/board/issues/42", false],
  ["https://gitlab.com/orlim/board/pull/42", false],
  ["https://evil.example/github.com/orlim/board/pull/42", false],
  ["https://github.com/orlim/board/pull/42 --repo x", false],
  ["--web https://github.com/o/r/pull/1", false],
])("isPullRequestUrl(%s) = %s", (url, expected) => {
  expect(isPullRequestUrl(url)).toBe(expected);
});

const scripted = (answers: Record<string, Partial<ProgramOutcome>>) => {
  const seen: string[][] = [];
  const runner: SourceControlRunner = async (argv) => {
    seen.push([...argv]);
    const a = answers[argv.slice(3, 4).join("") || argv[1] || ""] ?? answers[argv[1] ?? ""] ?? {};
    return { ok: true, value: { exitCode: 0, stdout: "", stderr: "", ...a } };
  };
  return { runner, seen };
};

test("a pull request's state, merged by mergedAt, through one gh argument vector", async () => {
  shell.program("gh", () => ({ stdout: '{"state":"CLOSED","mergedAt":"2026-12-01T00:00:00Z","mergeable":"UNKNOWN"}\n' }));
  const url = "https://github.com/orlim/board/pull/7";
  expect(await pullRequestState(url)).toEqual({ ok: true, value: { provider: "github", url, state: "CLOSED", merged: true, mergeable: "UNKNOWN" } });
  expect(shell.runs().map((r) => [r.program, ...r.args])).toEqual([["gh", "pr", "view", url, "--json", "state,mergedAt,mergeable"]]);
});

test.each([
  [{ stdout: '{"state":"OPEN","mergedAt":""}' }, "merged: false"],
  [{ code: 1, stderr: ` ${"x".repeat(600)} ` }, `gh pr view exited 1: ${"x".repeat(500)}…`],
  [{ stdout: "" }, "gh pr view returned empty output"],
  [{ stdout: "[1]" }, "gh pr view output is not a JSON object"],
  [{ stdout: '{"state":3}' }, 'gh pr view output is missing a string "state" field'],
])("gh answer %j", async (out, expected) => {
  shell.program("gh", () => out);
  const result = await pullRequestState("https://github.com/o/r/pull/1");
  expect(result.ok ? `merged: ${result.value.merged}` : result.error.message).toBe(expected);
});

test("a URL no provider knows never runs anything", async () => {
  const result = await pullRequestState("https://github.com/o/r/issues/1");
  expect(result.ok ? null : result.error.message).toBe("no source-control provider recognizes https://github.com/o/r/issues/1");
  expect(shell.runs()).toEqual([]);
});

test("under WSL gh runs in the distribution; a bad distribution name fails instead of running on the host", async () => {
  shell.reply("orlim_wsl_bridge", { kind: "ready", distro: "Debian", linuxHome: "/home/op/.orlim", windowsHome: "\\\\wsl.localhost\\Debian\\home\\op\\.orlim" });
  await refreshBackendHome();
  shell.program("wsl.exe", () => ({ stdout: '{"state":"MERGED"}' }));
  expect((await pullRequestState("https://github.com/o/r/pull/1")).ok).toBe(true);
  expect(shell.runs()[0]?.program).toBe("wsl.exe");
  expect(shell.runs()[0]?.args.slice(0, 4)).toEqual(["-d", "Debian", "-e", "gh"]);

  shell.reply("orlim_wsl_bridge", { kind: "ready", distro: "Debian; rm", linuxHome: "/home/op/.orlim", windowsHome: "\\\\wsl.localhost\\x\\home\\op\\.orlim" });
  await refreshBackendHome();
  shell.program("gh", () => ({ stdout: '{"state":"MERGED"}' }));
  const refused = await pullRequestState("https://github.com/o/r/pull/1");
  expect(refused.ok ? null : refused.error.message).toBe("gh cannot run through the WSL bridge to Debian; rm");
  expect(shell.runs()).toHaveLength(1);
});

test.each([
  ["origin head", { "symbolic-ref": { stdout: "origin/main\n" } }, "main"],
  ["no origin head, on a branch", { "symbolic-ref": { exitCode: 128 }, "rev-parse": { stdout: "feature\n" } }, "feature"],
  ["detached checkout", { "symbolic-ref": { exitCode: 128 }, "rev-parse": { stdout: "HEAD\n" } }, null],
])("defaultBranch: %s", async (_, answers, branch) => {
  const { runner, seen } = scripted(answers);
  expect(await defaultBranch("/src/repo", runner)).toBe(branch);
  expect(seen[0]).toEqual(["git", "-C", "/src/repo", "symbolic-ref", "--short", "refs/remotes/origin/HEAD"]);
});

describe("sourceControlRunner", () => {
  it("holds gh and git to the read limit and says when one did not answer", async () => {
    shell.reply("orlim_wsl_bridge", { kind: "notWindows" }).program("gh", () => ({ code: null, stdout: '{"st', timedOutAfterMs: 30_000 }));
    shell.program("git", () => ({ stdout: "trunk\n" }));
    await refreshBackendHome();
    expect(await sourceControlRunner(["gh", "pr", "view", "https://github.com/o/r/pull/1"])).toEqual({
      ok: false,
      error: new Error("gh pr did not answer within 30 s"),
    });
    expect(await sourceControlRunner(["git", "rev-parse"])).toEqual({ ok: true, value: { exitCode: 0, stdout: "trunk\n", stderr: "" } });
    expect(shell.runs().map((r) => r.timeoutMs)).toEqual([30_000, 30_000]);
  });
});
