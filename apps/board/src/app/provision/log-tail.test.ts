import { describe, expect, it } from "vitest";
import { appendToLog, droppedLinesNote, emptyLog } from "./log-tail";

describe("appendToLog", () => {
  it("takes single lines and batches, keeps the last lines and counts them all", () => {
    const cases: { payloads: unknown[]; lines: string[]; total: number }[] = [
      { payloads: ["a"], lines: ["a"], total: 1 },
      { payloads: [["a", "b"], "c"], lines: ["a", "b", "c"], total: 3 },
      { payloads: [["a", "b", "c"]], lines: ["a", "b", "c"], total: 3 }, // at the limit
      { payloads: [["a", "b", "c"], "d"], lines: ["b", "c", "d"], total: 4 }, // one over
      { payloads: [["a"], ["b", "c", "d", "e", "f"]], lines: ["d", "e", "f"], total: 6 }, // a batch over the limit
      { payloads: [[]], lines: [], total: 0 },
    ];
    for (const { payloads, lines, total } of cases) {
      const log = payloads.reduce((l, p) => appendToLog(l as typeof emptyLog, p, 3), emptyLog) as typeof emptyLog;
      expect(log, JSON.stringify(payloads)).toEqual({ lines, total });
    }
  });

  it("stays bounded over many batches", () => {
    let log = emptyLog;
    for (let i = 0; i < 1000; i++) log = appendToLog(log, Array.from({ length: 100 }, (_, k) => `line ${i * 100 + k}`));
    expect(log.lines).toHaveLength(2000);
    expect(log.lines.at(-1)).toBe("line 99999");
    expect(log.total).toBe(100_000);
    expect(droppedLinesNote(log)).toBe("Showing the last 2,000 of 100,000 lines.");
    expect(droppedLinesNote(appendToLog(emptyLog, ["a"]))).toBeNull();
  });
});
