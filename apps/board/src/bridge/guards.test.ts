import {
  hasBooleans,
  hasNumbers,
  hasNumbersOrNull,
  hasStringArrays,
  hasStrings,
  hasStringsOrNull,
  isArrayOf,
  isObject,
  isRecordOf,
  withoutMistyped,
} from "./guards";

const isNumber = (v: unknown): v is number => typeof v === "number";

describe("shape guards", () => {
  it.each([
    ["isObject of an object", isObject({}), true],
    ["isObject of null", isObject(null), false],
    ["isObject of a list", isObject([]), false],
    ["hasStrings with the key", hasStrings({ a: "x" }, "a"), true],
    ["hasStrings without the key", hasStrings({}, "a"), false],
    ["hasStrings with null", hasStrings({ a: null }, "a"), false],
    ["hasStrings of a non-object", hasStrings("a", "length"), false],
    ["hasStringsOrNull without the key", hasStringsOrNull({}, "a"), false],
    ["hasStringsOrNull with null", hasStringsOrNull({ a: null }, "a"), true],
    ["hasStringsOrNull with a number", hasStringsOrNull({ a: 1 }, "a"), false],
    ["hasNumbers, one key missing", hasNumbers({ a: 1 }, "a", "b"), false],
    ["hasNumbers with a number JSON read as Infinity", hasNumbers(JSON.parse('{"a":1e999}'), "a"), false],
    ["hasNumbersOrNull with a negative infinity", hasNumbersOrNull({ a: -Infinity }, "a"), false],
    ["hasNumbersOrNull with null and a number", hasNumbersOrNull({ a: null, b: 2 }, "a", "b"), true],
    ["hasBooleans with false", hasBooleans({ a: false }, "a"), true],
    ["hasBooleans with a truthy number", hasBooleans({ a: 1 }, "a"), false],
    ["hasStringArrays with an empty list", hasStringArrays({ a: [] }, "a"), true],
    ["hasStringArrays with a number inside", hasStringArrays({ a: ["x", 1] }, "a"), false],
    ["isArrayOf an empty list", isArrayOf([], isNumber), true],
    ["isArrayOf with one bad item", isArrayOf([1, "2"], isNumber), false],
    ["isArrayOf an object", isArrayOf({ 0: 1 }, isNumber), false],
    ["isRecordOf numbers", isRecordOf({ a: 1, b: 2 }, isNumber), true],
    ["isRecordOf with one bad member", isRecordOf({ a: 1, b: "2" }, isNumber), false],
    ["isRecordOf a list", isRecordOf([1], isNumber), false],
    ["an inherited key does not count", hasStrings(Object.create({ a: "x" }), "a"), false],
  ])("%s", (_, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

test("a drawn member of another type, or a number JSON read as Infinity, counts as absent; null and good members stay", () => {
  const shown = { label: "string", size: "number", at: "string", count: "number" } as const;
  const record = { id: "r1", label: {}, size: JSON.parse("1e999") as number, at: null, count: 3 };
  expect(withoutMistyped(record, shown)).toEqual({ id: "r1", at: null, count: 3 });
  const good = { id: "r1", label: "x", size: 2 };
  expect(withoutMistyped(good, shown)).toBe(good);
});
