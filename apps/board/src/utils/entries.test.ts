import { readEntries, unreadableText } from "./entries";

const isNamed = (v: unknown): v is { name: string } => typeof v === "object" && v !== null && typeof (v as { name?: unknown }).name === "string";

test("entries failing the check are left out and counted; the rest keep their order", () => {
  expect(readEntries([{ name: "a" }, { name: 3 }, null, { name: "b" }], isNamed)).toEqual({ entries: [{ name: "a" }, { name: "b" }], unreadable: 2 });
});

test("a shape is applied to the entries that pass", () => {
  expect(readEntries([{ name: "a" }, "x"], isNamed, (e) => e.name.toUpperCase())).toEqual({ entries: ["A"], unreadable: 1 });
});

test.each([
  [0, null],
  [1, "1 memory could not be read"],
  [3, "3 memories could not be read"],
])("unreadableText(%i)", (count, text) => {
  expect(unreadableText(count, "memory", "memories")).toBe(text);
});
