// The longest single value the board passes to a program: a Windows command
// line holds 32 767 characters in all, and the other arguments need room too.
export const maxArgumentLength = 30_000;

/** The refusal text for a value too long to pass, or null when it fits. */
export function argumentTooLong(what: string, value: string): string | null {
  return value.length > maxArgumentLength
    ? `${what} is ${value.length} characters long; the limit is ${maxArgumentLength}`
    : null;
}
