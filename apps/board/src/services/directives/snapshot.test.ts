import { isDirectiveSnapshot } from "./snapshot";

const file = { path: "/r/AGENTS.md", content: "x", delivery: "native" };
const base = { version: 1, provider: "codex", root: "/r", home: "/h" };
const claude = { ...base, provider: "claude", claudeAppend: { maxChars: 100, originalChars: 40, truncated: false } };
const layer = (name: string, extra = {}) => ({ layer: name, files: [file], ...extra });

test.each<[string, unknown, boolean]>([
  ["layers in order", { ...base, layers: [layer("library-global"), layer("global"), layer("nested")] }, true],
  ["no layers at all", { ...base, layers: [] }, true],
  ["a layer with its own error", { ...base, layers: [layer("project", { files: [], error: "unreadable" })] }, true],
  ["a report of its own error", { ...base, error: "no snapshot" }, true],
  ["layers beside an error of null", { ...base, error: null, layers: [layer("project", { files: [] })] }, true],
  ["an error that is not a text", { ...base, error: 3, layers: [] }, false],
  ["global before library-project", { ...base, layers: [layer("global"), layer("library-project")] }, false],
  ["project twice", { ...base, layers: [layer("project"), layer("project")] }, false],
  ["an unknown layer", { ...base, layers: [layer("team")] }, false],
  ["an unknown delivery", { ...base, layers: [{ layer: "global", files: [{ ...file, delivery: "mail" }] }] }, false],
  ["an error beside layers", { ...base, error: "x", layers: [] }, false],
  ["codex carrying claudeAppend", { ...base, layers: [], claudeAppend: claude.claudeAppend }, false],
  ["claude with its append", { ...claude, layers: [] }, true],
  ["claude without its append", { ...claude, claudeAppend: undefined, layers: [] }, false],
  ["claude truncated while under the cap", { ...claude, layers: [], claudeAppend: { maxChars: 100, originalChars: 100, truncated: true } }, false],
  ["claude over the cap and truncated", { ...claude, layers: [], claudeAppend: { maxChars: 100, originalChars: 101, truncated: true } }, true],
  ["claude with a zero cap", { ...claude, layers: [], claudeAppend: { maxChars: 0, originalChars: 0, truncated: false } }, false],
  ["version 2", { ...base, version: 2, layers: [] }, false],
  ["an unknown provider", { ...base, provider: "gemini", layers: [] }, false],
])("%s", (_, snapshot, accepted) => {
  expect(isDirectiveSnapshot(snapshot)).toBe(accepted);
});
