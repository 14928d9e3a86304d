// @vitest-environment node
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { posixCommandLine, quotePosix } from "./shell-quote";

it.each([
  ["plain", "plain"],
  ["a,b:c/d@e=f+g-h.i", "a,b:c/d@e=f+g-h.i"],
  ["--defaultTtlHours;touch${IFS}marker;#", "'--defaultTtlHours;touch${IFS}marker;#'"],
  ["it's", "'it'\\''s'"],
  ["two words", "'two words'"],
  ["", "''"],
  ["grüße", "'grüße'"],
])("quotePosix(%j)", (word, quoted) => {
  expect(quotePosix(word)).toBe(quoted);
});

// The shell itself reads the line back: each word arrives whole and nothing else runs.
const cwd = mkdtempSync(join(tmpdir(), "board-quote-"));
afterAll(() => rmSync(cwd, { recursive: true, force: true }));

it.each<[string, string[]]>([
  ["a command after a separator", ["--defaultTtlHours;touch${IFS}marker;#", "x"]],
  ["substitutions", ["$(touch marker)", "`touch marker`", "${HOME}", "$IFS"]],
  ["quotes of both kinds", ["it's", '"quoted"', "'", "''"]],
  ["white space and empty words", ["two words", "", " ", "tab\there", "line\nbreak"]],
  ["globs, redirections and comments", ["*", "?", "[a]", "> marker", "< x", "| touch marker", "& touch marker", "# not a comment", "~"]],
  ["backslashes and history marks", ["a\\b", "\\", "!!", "!x"]],
  ["non-ASCII", ["grüße", "日本語", "emoji 🚀"]],
])("sh -c reads back %s word for word", (_, words) => {
  const line = `printf '%s\\0' ${posixCommandLine(words)}`;
  const run = spawnSync("sh", ["-c", line], { cwd, encoding: "utf8" });
  expect(run.stderr).toBe("");
  expect(run.stdout.split("\0").slice(0, -1)).toEqual(words);
  expect(readdirSync(cwd)).toEqual([]);
});
