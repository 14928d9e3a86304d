import { describe, expect, it } from "vitest";
import { appendToLog, droppedLinesNote, emptyLog, type LogTail } from "./log-tail";

describe("appendToLog", () => {
  it("takes single lines and batches, keeps every line within the limit, and counts them all", () => {
    // Each line counts its characters and its line end: "aa" is 3 against the limit of 9.
    const cases: { payloads: unknown[]; lines: string[]; total: number }[] = [
      { payloads: ["aa"], lines: ["aa"], total: 1 },
      { payloads: [["aa", "bb"], "cc"], lines: ["aa", "bb", "cc"], total: 3 }, // at the limit
      { payloads: [["aa", "bb", "cc"], "dd"], lines: ["bb", "cc", "dd"], total: 4 }, // one over
      { payloads: [["aa"], ["bb", "cc", "dd", "ee", "ff"]], lines: ["dd", "ee", "ff"], total: 6 }, // a batch over the limit
      { payloads: [["a very long line"]], lines: [], total: 1 },
      { payloads: [[]], lines: [], total: 0 },
    ];
    for (const { payloads, lines, total } of cases) {
      const log = payloads.reduce<LogTail>((l, p) => appendToLog(l, p, 9), emptyLog);
      expect({ lines: log.lines, total: log.total }, JSON.stringify(payloads)).toEqual({ lines, total });
    }
  });

  it("keeps the whole of a long log under the output limit, with no note", () => {
    let log = emptyLog;
    for (let i = 0; i < 1000; i++) log = appendToLog(log, Array.from({ length: 100 }, (_, k) => `line ${i * 100 + k}`));
    expect(log.lines).toHaveLength(100_000);
    expect([log.lines[0], log.lines.at(-1)]).toEqual(["line 0", "line 99999"]);
    expect(droppedLinesNote(log)).toBeNull();
  });

  it("past the limit says how much is shown", () => {
    const log = appendToLog(appendToLog(emptyLog, ["aaaa", "bbbb"], 9), "cccc", 9);
    expect(droppedLinesNote(log)).toBe("Showing the last 1 of 3 lines.");
  });
});
