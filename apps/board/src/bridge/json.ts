// JSON from outside the page, refused when nested deeper than the page's code
// walks safely: checking, sharing and drawing a value recurse once per level,
// and a value 100,000 levels deep overflows the stack in any of them.
import { errorMessage, failWith, ok, type Result } from "./result";

/** Levels of arrays and objects a value from outside may nest. */
export const jsonDepthLimit = 128;

export function nestedTooDeepText(limit = jsonDepthLimit): string {
  return `nested deeper than ${limit} levels`;
}

/** Whether `text` opens more than `limit` arrays or objects inside each other (strings skipped). */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // Jump to the quote that closes the string: one after an even run of backslashes.
      for (;;) {
        const end = text.indexOf('"', i + 1);
        if (end < 0) return false;
        let slashes = 0;
        while (text.charCodeAt(end - 1 - slashes) === 0x5c) slashes++;
        i = end;
        if (slashes % 2 === 0) break;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return false;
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
