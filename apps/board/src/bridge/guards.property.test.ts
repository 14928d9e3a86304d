import fc from "fast-check";
import { hasStrings, isArrayOf, isObject } from "./guards";

const isReport = (v: unknown): v is { id: string } => hasStrings(v, "id");

describe("shape guards over any value", () => {
  it("hasStrings holds exactly when each key is an own string member", () => {
    fc.assert(
      fc.property(fc.anything(), fc.array(fc.string({ maxLength: 5 }), { maxLength: 3 }), (value, keys) => {
        const expected =
          isObject(value) && keys.every((k) => Object.hasOwn(value, k) && typeof value[k] === "string");
        expect(hasStrings(value, ...keys)).toBe(expected);
      }),
    );
  });

  it("takes no member from the prototype chain", () => {
    fc.assert(
      fc.property(fc.string({ minLength: 1, maxLength: 8 }), fc.string(), (key, text) => {
        const inherited = Object.create({ [key]: text }) as Record<string, unknown>;
        expect(hasStrings(inherited, key)).toBe(false);
        expect(hasStrings(JSON.parse(`{"__proto__": {"id": "x"}}`), "id")).toBe(false);
      }),
    );
  });

  it("isArrayOf accepts an array exactly when every item passes", () => {
    fc.assert(
      fc.property(fc.anything(), (value) => {
        const expected = Array.isArray(value) && value.every((v) => isReport(v));
        expect(isArrayOf(value, isReport)).toBe(expected);
      }),
    );
  });
});
