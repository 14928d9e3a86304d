import { formatAge, formatCount, formatDuration, formatUtcRange, humaniseMsAgo, labelOrRemoved } from "./format";
import { joinMultiEnum, keepKnownOptions, splitMultiEnum } from "./multi-enum";

test.each([
  [null, "—"],
  [0, "0ms"],
  [999, "999ms"],
  [1000, "1s"],
  [59_499, "59s"],
  [59_500, "1m 0s"],
  [61_000, "1m 1s"],
  [3_600_000, "60m 0s"],
])("formatDuration(%s) is %s", (ms, text) => {
  expect(formatDuration(ms)).toBe(text);
});

test.each([
  [0, "0s"],
  [59_499, "59s"],
  [59_500, "1m"],
  [3_599_000, "59m"],
  [3_600_000, "1h"],
  [86_399_000, "23h"],
  [2 * 86_400_000, "2d"],
])("formatAge(%s) is %s", (ms, text) => {
  expect(formatAge(ms)).toBe(text);
});

test.each([
  [0, "0"],
  [999, "999"],
  [1000, "1.0k"],
  [1500, "1.5k"],
  [999_999, "1000.0k"],
  [1_000_000, "1.0M"],
  [2_500_000, "2.5M"],
])("formatCount(%s) is %s", (n, text) => {
  expect(formatCount(n)).toBe(text);
});

test("humaniseMsAgo rewrites only the millisecond ages inside a text", () => {
  expect(humaniseMsAgo("heartbeat 125000ms ago, lease 900ms ago; timeout 300ms")).toBe(
    "heartbeat 2m ago, lease 1s ago; timeout 300ms",
  );
});

test.each([
  ["2025-03-04T01:00:00Z", "2025-03-04T23:59:00Z", "Mar 4, 2025"],
  ["2025-03-04T00:00:00Z", "2025-03-09T00:00:00Z", "Mar 4–9, 2025"],
  ["2025-03-30T00:00:00Z", "2025-04-02T00:00:00Z", "Mar 30–Apr 2, 2025"],
  ["2024-12-31T22:00:00Z", "2025-01-01T02:00:00Z", "Dec 31, 2024–Jan 1, 2025"],
  // Days are taken in UTC, not in the local zone.
  ["2025-03-04T23:30:00-05:00", "2025-03-05T10:00:00Z", "Mar 5, 2025"],
  ["not a date", "2025-01-01T00:00:00Z", "UTC range unavailable"],
  ["2025-01-01T00:00:00Z", "", "UTC range unavailable"],
])("formatUtcRange(%s, %s) is %s", (since, until, text) => {
  expect(formatUtcRange(since, until)).toBe(text);
});

test("labelOrRemoved names a known id and marks an unknown one with its first 8 characters", () => {
  const labels = new Map([["p-1", "Board"]]);
  expect(labelOrRemoved("p-1", labels)).toEqual({ label: "Board", removed: false });
  expect(labelOrRemoved("0123456789abcdef", labels)).toEqual({ label: "removed · 01234567", removed: true });
  expect(labelOrRemoved("toString", {})).toEqual({ label: "removed · toString", removed: true });
  expect(labelOrRemoved("p-2", { "p-2": "Ideas" })).toEqual({ label: "Ideas", removed: false });
});

test("multi-choice settings keep the options' order and drop unknown choices", () => {
  expect(splitMultiEnum(" a, ,b ,,c ")).toEqual(["a", "b", "c"]);
  expect(splitMultiEnum("")).toEqual([]);
  expect(keepKnownOptions(["a", "b", "c"], ["c", "x", "a"])).toEqual(["a", "c"]);
  expect(joinMultiEnum(["a", "b", "c"], ["c", "x", "a"])).toBe("a,c");
});
