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
