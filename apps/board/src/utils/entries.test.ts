import { readEntries, readEntriesInSlices, unreadableText } from "./entries";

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

test("read in slices, a long list gives what readEntries gives", async () => {
  const list = Array.from({ length: 1000 }, (_, i) => (i % 7 === 0 ? { name: i } : { name: `n${i}` }));
  expect(await readEntriesInSlices(list, isNamed)).toEqual(readEntries(list, isNamed));
  expect(await readEntriesInSlices(list, isNamed, (e) => e.name.length)).toEqual(readEntries(list, isNamed, (e) => e.name.length));
});
