// JSON from outside the page, refused when nested deeper than the page's code
// walks safely: checking, sharing and drawing a value recurse once per level,
// and a value 100,000 levels deep overflows the stack in any of them.
import { yieldToPage } from "../utils/slices";
import { errorMessage, failWith, ok, type Result } from "./result";

/** Levels of arrays and objects a value from outside may nest. */
export const jsonDepthLimit = 128;

export function nestedTooDeepText(limit = jsonDepthLimit): string {
  return `nested deeper than ${limit} levels`;
}

interface DepthScan {
  /** Where the scan goes on (past the end: done). */
  at: number;
  depth: number;
  deeper: boolean;
}

// Scans `text` from `at` until `end` (a string open there is followed to its close).
function scanDepth(text: string, scan: DepthScan, end: number, limit: number): DepthScan {
  let { depth } = scan;
  let i = scan.at;
  for (; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // Jump to the quote that closes the string: one after an even run of backslashes.
      for (;;) {
        const close = text.indexOf('"', i + 1);
        if (close < 0) return { at: text.length, depth, deeper: false };
        let slashes = 0;
        while (text.charCodeAt(close - 1 - slashes) === 0x5c) slashes++;
        i = close;
        if (slashes % 2 === 0) break;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return { at: text.length, depth, deeper: true };
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return { at: i, depth, deeper: false };
}

/** Whether `text` opens more than `limit` arrays or objects inside each other (strings skipped). */
export function nestsDeeperThan(text: string, limit: number): boolean {
  return scanDepth(text, { at: 0, depth: 0, deeper: false }, text.length, limit).deeper;
}

/** `JSON.parse` that answers a failure for text it cannot read or that nests too deep. */
export function parseJson(text: string, limit = jsonDepthLimit): Result<unknown> {
  if (nestsDeeperThan(text, limit)) return failWith(nestedTooDeepText(limit));
  try {
    return ok(JSON.parse(text) as unknown);
  } catch (error) {
    return failWith(errorMessage(error), error);
  }
}

/** Texts this long are read by `parseJsonInSlices` in several tasks. */
export const slicedJsonLength = 256 * 1024;
// Characters the depth check scans in one task.
const scanSlice = 512 * 1024;

/**
 * `parseJson` for a long text (a whole list): the depth check runs in slices
 * and the parse in a task of its own, so the page draws between them. A text
 * under `slicedJsonLength` is read at once, as `parseJson` reads it.
 */
export async function parseJsonInSlices(text: string, limit = jsonDepthLimit): Promise<Result<unknown>> {
  if (text.length < slicedJsonLength) return parseJson(text, limit);
  let scan: DepthScan = { at: 0, depth: 0, deeper: false };
  while (scan.at < text.length) {
    scan = scanDepth(text, scan, Math.min(scan.at + scanSlice, text.length), limit);
    if (scan.deeper) return failWith(nestedTooDeepText(limit));
    await yieldToPage();
  }
  let value: unknown;
  try {
    value = JSON.parse(text) as unknown;
  } catch (error) {
    return failWith(errorMessage(error), error);
  }
  await yieldToPage();
  return ok(value);
}
