// Shape guards: pure predicates over parsed JSON, combined into record guards.
export type Guard<T> = (value: unknown) => value is T;

// An object known to hold these keys with values of this type.
export type With<K extends string, V> = Record<string, unknown> & Record<K, V>;

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function every(value: unknown, keys: readonly string[], test: (member: unknown) => boolean): boolean {
  if (!isObject(value)) return false;
  return keys.every((key) => Object.hasOwn(value, key) && test(value[key]));
}

const isString = (v: unknown): v is string => typeof v === "string";
// A report's number past what a double holds (1e999) reads as Infinity: no count, size or time is.
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isBoolean = (v: unknown): v is boolean => typeof v === "boolean";

export function hasStrings<K extends string>(value: unknown, ...keys: K[]): value is With<K, string> {
  return every(value, keys, isString);
}

export function hasNumbers<K extends string>(value: unknown, ...keys: K[]): value is With<K, number> {
  return every(value, keys, isNumber);
}

export function hasBooleans<K extends string>(value: unknown, ...keys: K[]): value is With<K, boolean> {
  return every(value, keys, isBoolean);
}

export function hasStringsOrNull<K extends string>(value: unknown, ...keys: K[]): value is With<K, string | null> {
  return every(value, keys, (v) => v === null || isString(v));
}

export function hasNumbersOrNull<K extends string>(value: unknown, ...keys: K[]): value is With<K, number | null> {
  return every(value, keys, (v) => v === null || isNumber(v));
}

export function hasStringArrays<K extends string>(value: unknown, ...keys: K[]): value is With<K, string[]> {
  return every(value, keys, (v) => Array.isArray(v) && v.every(isString));
}

/** An optional text member as a reader takes it: the text, or null when absent or of another type. */
export const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);

const isOfType = { string: isString, number: isNumber, boolean: isBoolean } as const;

/**
 * A checked record with its unchecked members of another type than the views
 * draw them as taken out (null stays: it is how a report says "none").
 */
export function withoutMistyped<T extends object>(record: T, shown: Readonly<Record<string, "string" | "number" | "boolean">>): T {
  const members = record as Record<string, unknown>;
  let readable: Record<string, unknown> | null = null;
  for (const [key, type] of Object.entries(shown))
    if (members[key] !== undefined && members[key] !== null && !isOfType[type](members[key])) {
      readable ??= { ...members };
      delete readable[key];
    }
  return (readable ?? record) as T;
}

export function isArrayOf<T>(value: unknown, item: Guard<T>): value is T[] {
  return Array.isArray(value) && value.every((v) => item(v));
}

export function isRecordOf<T>(value: unknown, member: Guard<T>): value is Record<string, T> {
  return isObject(value) && Object.values(value).every((v) => member(v));
}
