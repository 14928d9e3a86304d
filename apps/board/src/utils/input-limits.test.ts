import { describe, expect, it } from "vitest";
import { isNotShownFileRefusal, textSize } from "./input-limits";

describe("file read refusals", () => {
  it.each([
    ["/r/ORLIM-TASK.md is 256 MiB; files over 4 MiB are not shown", true],
    ["/r/a b.md is 4.1 MiB; files over 4 MiB are not shown", true],
    ["/r/plan.md holds NUL bytes: it is not text and is not shown", true],
    ["refusing to read a credential file: /r/plan.md", false],
    ["failed to open file at path: /r/x with error: No such file or directory", false],
    ["/r/x is 256 MiB; files over 4 MiB are not shown, says the worker's text", false],
  ])("%j is a not-shown refusal: %s", (message, expected) => {
    expect(isNotShownFileRefusal(message)).toBe(expected);
  });

  it("writes sizes as the native side does", () => {
    expect([4 * 1024 * 1024, 4 * 1024 * 1024 + 1, 256 * 1024 * 1024, 2048, 7, 1].map(textSize)).toEqual([
      "4 MiB",
      "4.1 MiB",
      "256 MiB",
      "2 KiB",
      "7 bytes",
      "1 byte",
    ]);
  });
});
