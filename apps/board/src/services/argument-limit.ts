import { failWith, ok, type Result } from "../bridge/result";

// The longest single value the board passes to a program: a Windows command
// line holds 32 767 characters in all, and the other arguments need room too.
export const maxArgumentLength = 30_000;

/** The refusal text for a value too long to pass, or null when it fits. */
export function argumentTooLong(what: string, value: string): string | null {
  return value.length > maxArgumentLength
    ? `${what} is ${value.length} characters long; the limit is ${maxArgumentLength}`
    : null;
}

const sentence = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/**
 * The refusal for the operator's texts of one run ("the goal": …), or null when
 * they fit: each on its own, and all together, as they share one command line.
 * Absent texts are left out.
 */
export function textsTooLong(texts: Readonly<Record<string, string | null | undefined>>): string | null {
  const given = Object.entries(texts).filter((entry): entry is [string, string] => typeof entry[1] === "string");
  for (const [what, value] of given) {
    const refused = argumentTooLong(sentence(what), value);
    if (refused !== null) return refused;
  }
  const total = given.reduce((sum, [, value]) => sum + value.length, 0);
  if (total <= maxArgumentLength) return null;
  const names = given.map(([what]) => what);
  const named = `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  return `${sentence(named)} are ${total} characters long together; the limit is ${maxArgumentLength}`;
}

/**
 * The ids in runs, in order, each of whose list (an id and a separator
 * apiece) stays within the limit; an id over the limit is a run of its own.
 */
export function argumentRuns(ids: readonly string[]): string[][] {
  const runs: string[][] = [];
  let current: string[] = [];
  let length = 0;
  for (const id of ids) {
    if (current.length > 0 && length + 1 + id.length > maxArgumentLength) {
      runs.push(current);
      current = [];
      length = 0;
    }
    length += (current.length > 0 ? 1 : 0) + id.length;
    current.push(id);
  }
  if (current.length > 0) runs.push(current);
  return runs;
}

/**
 * One program run per run of ids within the limit, one after another, their
 * reports added to `none`; an id over the limit is refused before anything
 * runs, and the first failing run ends it with its error.
 */
export async function inArgumentRuns<T>(
  what: string,
  ids: readonly string[],
  none: T,
  runOne: (ids: string[]) => Promise<Result<T>>,
  add: (sum: T, next: T) => T,
): Promise<Result<T>> {
  const overlong = ids.find((id) => id.length > maxArgumentLength);
  if (overlong !== undefined) return failWith(argumentTooLong(what, overlong) ?? what);
  let sum = none;
  for (const run of argumentRuns(ids)) {
    const answer = await runOne(run);
    if (!answer.ok) return answer;
    sum = add(sum, answer.value);
  }
  return ok(sum);
}
