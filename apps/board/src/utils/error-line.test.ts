import { describe, expect, it } from "vitest";
import { errorLine } from "./error-line";

const traceback = `Traceback (most recent call last):
  File "/opt/orlim/lib/memory/store.py", line 212, in remember
    handle.write(text)
    ~~~~~~~~~~~~^^^^^^
OSError: [Errno 28] No space left on device: '/root/.orlim/memory/db'
`;

describe("errorLine", () => {
  it.each([
    ["a single line", "settings: no such key", "settings: no such key"],
    ["a traceback's cause", traceback, "OSError: [Errno 28] No space left on device: '/root/.orlim/memory/db'"],
    [
      "a chained traceback's last cause",
      `${traceback}\nDuring handling of the above exception, another exception occurred:\n\nTraceback (most recent call last):\n  File "x.py", line 1, in <module>\nRuntimeError: could not save`,
      "RuntimeError: could not save",
    ],
    ["a head line before the output", "memory stats failed (exit 1): Traceback (most recent call last):\n  File \"a\", line 1\nValueError: bad", "ValueError: bad"],
    ["lines without a traceback: the last", "warning: slow disk\nerror: disk full\n", "error: disk full"],
    ["only indented lines: the last one", "  one\n  two", "two"],
    ["empty output", "", ""],
  ])("%s", (_what, text, line) => {
    expect(errorLine(text)).toBe(line);
  });
});
