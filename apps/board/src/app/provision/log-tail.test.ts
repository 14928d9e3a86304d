import { describe, expect, it } from "vitest";
import { appendToLog, droppedLinesNote, emptyLog, keptLines, type LogTail } from "./log-tail";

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
      expect({ lines: keptLines(log), total: log.total }, JSON.stringify(payloads)).toEqual({ lines, total });
    }
  });

  it("keeps the whole of a long log under the output limit, with no note", () => {
    let log = emptyLog;
    for (let i = 0; i < 1000; i++) log = appendToLog(log, Array.from({ length: 100 }, (_, k) => `line ${i * 100 + k}`));
    const lines = keptLines(log);
    expect(lines).toHaveLength(100_000);
    expect([lines[0], lines.at(-1)]).toEqual(["line 0", "line 99999"]);
    expect(droppedLinesNote(log)).toBeNull();
  });

  it("past the limit says how much is shown", () => {
    const log = appendToLog(appendToLog(emptyLog, ["aaaa", "bbbb"], 9), "cccc", 9);
    expect(droppedLinesNote(log)).toBe("Showing the last 1 of 3 lines.");
  });

  it("adds a batch to the end of the kept lines without copying them, and leaves every snapshot its own lines", () => {
    const big = appendToLog(emptyLog, Array.from({ length: 20_000 }, (_, i) => `line ${i}`));
    const next = appendToLog(big, ["a", "b"]);
    expect(next.buffer, "the kept lines were copied for a batch").toBe(big.buffer);
    expect(keptLines(next).slice(-3)).toEqual(["line 19999", "a", "b"]);
    // The same snapshot again (a state update run twice): the same answer, the
    // earlier snapshot unchanged.
    const again = appendToLog(big, ["a", "b"]);
    expect(keptLines(again)).toEqual(keptLines(next));
    expect(keptLines(big).at(-1)).toBe("line 19999");
    expect(keptLines(appendToLog(emptyLog, "x"))).toEqual(["x"]);
    expect(emptyLog.buffer).toHaveLength(0);
  });

  it("lets go of the first lines past the limit, however many batches come", () => {
    let log = emptyLog;
    for (let i = 0; i < 5000; i++) log = appendToLog(log, [`${i}`.padStart(4, "0")], 50);
    expect(keptLines(log)).toEqual(["4990", "4991", "4992", "4993", "4994", "4995", "4996", "4997", "4998", "4999"]);
    expect(log.total).toBe(5000);
    expect(log.buffer.length, "the lines let go are given back").toBeLessThan(3000);
  });
});
