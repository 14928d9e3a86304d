import { jsonDepthLimit, nestsDeeperThan, parseJson } from "./json";

const nested = (levels: number, open = "[", close = "]") => open.repeat(levels) + close.repeat(levels);

test.each([
  ["arrays at the limit", nested(4), 4, false],
  ["arrays one past it", nested(5), 4, true],
  ["objects one past it", '{"a":'.repeat(5) + "1" + "}".repeat(5), 4, true],
  ["siblings do not add up", "[[[]],[[]],[[]]]", 3, false],
  ["brackets inside strings", '["[[[[[[", "{{{{{{"]', 2, false],
  ["an escaped quote keeps the string open", '["\\"[[[[[["]', 2, false],
  ["an escaped backslash closes it", '["\\\\", [[[]]]]', 3, true],
  ["a backslash pair then an escaped quote keeps it open", '["\\\\\\"[[[[", "x"]', 2, false],
  ["three backslash pairs close it", '["\\\\\\\\\\\\", [[[]]]]', 3, true],
  ["an unclosed string ends the scan", '[["[[[[[[', 3, false],
])("%s: deeper than %#? %s", (_, text, limit, deeper) => {
  expect(nestsDeeperThan(text, limit)).toBe(deeper);
});

test("a value 100,000 levels deep is refused with its reason, never a stack overflow", () => {
  const parsed = parseJson(`{"entries":[${nested(100_000)}]}`);
  expect(parsed.ok).toBe(false);
  if (!parsed.ok) expect(parsed.error.message).toBe(`nested deeper than ${jsonDepthLimit} levels`);
});

test("a value within the limit reads as JSON.parse reads it; bad JSON keeps its own complaint", () => {
  const text = JSON.stringify({ steps: [{ input: { deep: [[[1, "]]]"]]] } }] });
  expect(parseJson(text)).toEqual({ ok: true, value: JSON.parse(text) });
  const bad = parseJson("{nope");
  expect(bad.ok).toBe(false);
  if (!bad.ok) expect(bad.error.message).toMatch(/JSON/);
});
