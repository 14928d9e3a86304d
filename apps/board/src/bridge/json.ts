// JSON from outside the page, refused when nested deeper than the page's code
// walks safely: checking, sharing and drawing a value recurse once per level,
// and a value 100,000 levels deep overflows the stack in any of them.
import { yieldToPage, yieldWhenDue } from "../utils/slices";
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

/**
 * Where a long text can be cut for parsing in parts: the commas between the
 * root's members, and those between the members of the root's members (one
 * level down); each as its index × 2, plus 1 one level down. `rootEnd` is
 * where the root closed (-1 until it has).
 */
interface Cuts {
  at: number[];
  rootEnd: number;
}

// Scans `text` from `at` until `end` (a string open there is followed to its close).
function scanDepth(text: string, scan: DepthScan, end: number, limit: number, cuts?: Cuts): DepthScan {
  let { depth } = scan;
  let i = scan.at;
  for (; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x2c) {
      if (cuts && depth <= 2) cuts.at.push(i * 2 + depth - 1);
    } else if (c === 0x22) {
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
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
      if (cuts && depth === 0 && cuts.rootEnd < 0) cuts.rootEnd = i;
    }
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
  const cuts: Cuts = { at: [], rootEnd: -1 };
  let scan: DepthScan = { at: 0, depth: 0, deeper: false };
  while (scan.at < text.length) {
    scan = scanDepth(text, scan, Math.min(scan.at + scanSlice, text.length), limit, cuts);
    if (scan.deeper) return failWith(nestedTooDeepText(limit));
    await yieldToPage();
  }
  let value: unknown;
  try {
    value = await parseInParts(text, cuts);
  } catch {
    // Text that is not JSON: the complaint is the one a whole read gives.
    try {
      value = JSON.parse(text) as unknown;
    } catch (whole) {
      return failWith(errorMessage(whole), whole);
    }
  }
  await yieldToPage();
  return ok(value);
}

/** Characters of a long text parsed in one task. */
const partLength = 128 * 1024;

const isSpace = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

/** The span [start, end) without the blanks around it. */
function trimmed(text: string, start: number, end: number): [number, number] {
  while (start < end && isSpace(text.charCodeAt(start))) start++;
  while (end > start && isSpace(text.charCodeAt(end - 1))) end--;
  return [start, end];
}

/**
 * A long text's value, parsed in parts of about `partLength` between which
 * the page draws: a root array's items a run at a time, a root object's
 * members one at a time (a long array among them again a run of items at a
 * time). Throws on text that is not JSON (the caller then reads it whole for
 * the complaint); the value is the one `JSON.parse` gives.
 */
async function parseInParts(text: string, cuts: Cuts): Promise<unknown> {
  const [start, end] = trimmed(text, 0, text.length);
  const open = text.charCodeAt(start);
  // A root that is no array or object, or text after the root: read whole.
  if ((open !== 0x5b && open !== 0x7b) || cuts.rootEnd !== end - 1) return JSON.parse(text) as unknown;
  const top: number[] = [];
  const below: number[] = [];
  for (const cut of cuts.at) (cut % 2 === 0 ? top : below).push(cut >> 1);
  const spans = (from: number, to: number, at: readonly number[]): [number, number][] => {
    const out: [number, number][] = [];
    let begin = from;
    for (const comma of at)
      if (comma > from && comma < to) {
        out.push([begin, comma]);
        begin = comma + 1;
      }
    out.push([begin, to]);
    return out;
  };
  let since = performance.now();
  const items = async (from: number, to: number, at: readonly number[]): Promise<unknown[]> => {
    const out: unknown[] = [];
    const parts = spans(from, to, at);
    for (let i = 0; i < parts.length; ) {
      // A run of items up to the part length, read as one array.
      const first = parts[i]![0];
      let j = i;
      while (j < parts.length && parts[j]![1] - first < partLength) j++;
      if (j === i) j = i + 1;
      const run = JSON.parse(`[${text.slice(first, parts[j - 1]![1])}]`) as unknown[];
      for (const item of run) out.push(item);
      i = j;
      since = await yieldWhenDue(since);
    }
    return out;
  };
  if (open === 0x5b) {
    const [from, to] = trimmed(text, start + 1, end - 1);
    return from === to ? [] : items(from, to, top);
  }
  const object: Record<string, unknown> = {};
  const [from, to] = trimmed(text, start + 1, end - 1);
  if (from === to) return object;
  for (const [memberStart, memberEnd] of spans(from, to, top)) {
    const [keyStart, memberTo] = trimmed(text, memberStart, memberEnd);
    // The key is a string: the colon is the first after its closing quote.
    let close = keyStart;
    do close = text.indexOf('"', close + 1);
    while (close > 0 && text.charCodeAt(close - 1) === 0x5c && backslashesBefore(text, close) % 2 === 1);
    const colon = text.indexOf(":", close + 1);
    if (text.charCodeAt(keyStart) !== 0x22 || close < 0 || colon < 0 || colon >= memberTo || trimmed(text, close + 1, colon)[0] !== colon)
      throw new SyntaxError("not a member");
    const key = JSON.parse(text.slice(keyStart, close + 1)) as string;
    const [valueStart, valueEnd] = trimmed(text, colon + 1, memberTo);
    let value: unknown;
    if (valueEnd - valueStart > partLength && text.charCodeAt(valueStart) === 0x5b) {
      const [inner, innerEnd] = trimmed(text, valueStart + 1, valueEnd - 1);
      if (text.charCodeAt(valueEnd - 1) !== 0x5d) throw new SyntaxError("not an array");
      value = inner === innerEnd ? [] : await items(inner, innerEnd, below);
    } else {
      value = JSON.parse(text.slice(valueStart, valueEnd)) as unknown;
      since = await yieldWhenDue(since);
    }
    // As JSON.parse defines it: an own member, also for "__proto__"; a later duplicate wins.
    Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  }
  return object;
}

function backslashesBefore(text: string, at: number): number {
  let n = 0;
  while (text.charCodeAt(at - 1 - n) === 0x5c) n++;
  return n;
}
