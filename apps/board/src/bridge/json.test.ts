import { yieldToPage } from "../utils/slices";
import { jsonDepthLimit, nestsDeeperThan, parseJson, parseJsonInSlices, slicedJsonLength } from "./json";

const nested = (levels: number, open = "[", close = "]") => open.repeat(levels) + close.repeat(levels);

test.each([
  ["arrays at the limit", nested(4), 4, false],
  ["arrays one past it", nested(5), 4, true],
  ["objects one past it", '{"a":'.repeat(5) + "1" + "}".repeat(5), 4, true],
  ["siblings do not add up", "[[[]],[[]],[[]]]", 3, false],
  ["brackets inside strings", '["[[[[[[", "{{{{{{"]', 2, false],
  ["an escaped quote keeps the string open", '["\\"[[[[[["]', 2, false],
  ["an escaped backslash closes it", '["\\\\", [[[]]]]', 3, true],
  ["a backslash pair then an escaped quote keeps it open", '["\\\\\\"[[[[", "x"]', 2, false],
  ["three backslash pairs close it", '["\\\\\\\\\\\\", [[[]]]]', 3, true],
  ["an unclosed string ends the scan", '[["[[[[[[', 3, false],
])("%s: deeper than %#? %s", (_, text, limit, deeper) => {
  expect(nestsDeeperThan(text, limit)).toBe(deeper);
});

test("a value 100,000 levels deep is refused with its reason, never a stack overflow", () => {
  const parsed = parseJson(`{"entries":[${nested(100_000)}]}`);
  expect(parsed.ok).toBe(false);
  if (!parsed.ok) expect(parsed.error.message).toBe(`nested deeper than ${jsonDepthLimit} levels`);
});

test("a value within the limit reads as JSON.parse reads it; bad JSON keeps its own complaint", () => {
  const text = JSON.stringify({ steps: [{ input: { deep: [[[1, "]]]"]]] } }] });
  expect(parseJson(text)).toEqual({ ok: true, value: JSON.parse(text) });
  const bad = parseJson("{nope");
  expect(bad.ok).toBe(false);
  if (!bad.ok) expect(bad.error.message).toMatch(/JSON/);
});

// Long texts, read in several slices: a list of padding strings, then `tail`.
const long = (tail: string, pad = "x".repeat(1000)) => `[${Array.from({ length: 1600 }, () => JSON.stringify(pad)).join(",")},${tail}]`;
// A string that opens just before the first slice's end and holds brackets past it.
const acrossSlice = () => {
  const head = "[" + JSON.stringify("y".repeat(512 * 1024 - 10));
  return `${head},"${"[".repeat(200)} \\\\\\" ${"{".repeat(200)}", [[[1]]]]`;
};

test.each([
  ["a long list", long("1"), (text: string) => ({ ok: true, value: JSON.parse(text) })],
  ["nesting past the limit after the first slice", long(nested(jsonDepthLimit + 1)), () => ({ ok: false, message: `nested deeper than ${jsonDepthLimit} levels` })],
  ["nesting that goes on across a slice's end", "[".repeat(100) + JSON.stringify("z".repeat(600 * 1024)) + "," + nested(50) + "]".repeat(100), () => ({ ok: false, message: `nested deeper than ${jsonDepthLimit} levels` })],
  ["nesting at the limit", long(nested(jsonDepthLimit - 1)), (text: string) => ({ ok: true, value: JSON.parse(text) })],
  ["brackets in a string that crosses a slice's end", acrossSlice(), (text: string) => ({ ok: true, value: JSON.parse(text) })],
])("read in slices, %s reads as parseJson reads it", async (_, text, expected) => {
  expect(text.length).toBeGreaterThan(slicedJsonLength);
  const sliced = await parseJsonInSlices(text);
  const whole = parseJson(text);
  const want = expected(text);
  for (const read of [sliced, whole]) {
    expect(read.ok).toBe(want.ok);
    if (read.ok && "value" in want) expect(read.value).toEqual(want.value);
    if (!read.ok && "message" in want) expect(read.error.message).toBe(want.message);
  }
});

test("read in slices, long bad JSON keeps its own complaint", async () => {
  const read = await parseJsonInSlices(long("nope"));
  expect(read.ok).toBe(false);
  if (!read.ok) expect(read.error.message).toMatch(/JSON/);
});

test("a long text is read over several tasks, the page's waiting tasks running between; a short one in the same task", async () => {
  const ranBefore = async (text: string) => {
    let ran = false;
    void yieldToPage().then(() => {
      ran = true;
    });
    await parseJsonInSlices(text);
    return ran;
  };
  expect(await ranBefore(long("1"))).toBe(true);
  expect(await ranBefore(JSON.stringify({ a: [1, 2, 3] }))).toBe(false);
});

describe("a long text parsed in parts", () => {
  const pad = (n: number) => "p".repeat(n);
  const items = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `i${i}`, text: `a, "quoted" [x] {y} \\ ${pad(40)}`, n: i / 3, list: [1, { deep: [i] }] }));
  const big = { generatedAt: "2030-01-01T00:00:00Z", total: 9000, nested: { a: [1, 2] }, ideas: items(9000), categories: [{ slug: "c", ideaIds: items(50).map((i) => i.id) }], empty: [], none: {} };
  test.each([
    ["an array of objects", JSON.stringify(items(9000))],
    ["an array, spaced and with blank lines", ` \n[ ${items(9000).map((i) => JSON.stringify(i)).join(" ,\n ")} ]\n`],
    ["an object with long arrays among its members", JSON.stringify(big)],
    ["an object, indented", JSON.stringify(big, null, 1)],
    ["a member named __proto__ and a duplicate member", `{"__proto__":{"x":1},"ideas":${JSON.stringify(items(9000))},"k":1,"k":2}`],
    ["a long string, no array", JSON.stringify("x".repeat(400 * 1024))],
  ])("%s reads as JSON.parse reads it", async (name, text) => {
    expect(text.length).toBeGreaterThan(slicedJsonLength);
    const parse = vi.spyOn(JSON, "parse");
    const read = await parseJsonInSlices(text);
    // In parts: many short parses, none of the whole text.
    const whole = parse.mock.calls.filter(([t]) => t === text).length;
    const parts = parse.mock.calls.length;
    parse.mockRestore();
    if (!name.startsWith("a long string")) expect([whole, parts > 3]).toEqual([0, true]);
    expect(read).toEqual({ ok: true, value: JSON.parse(text) });
    if (read.ok && text.includes("__proto__")) {
      expect(Object.getPrototypeOf(read.value)).toBe(Object.prototype);
      expect(Object.keys(read.value as object)).toEqual(Object.keys(JSON.parse(text) as object));
    }
  });

  test.each([
    ["a trailing comma in the array", `[${JSON.stringify(items(9000)).slice(1, -1)},]`],
    ["text after the root", `${JSON.stringify(items(9000))} [1]`],
    ["a member with a word before its colon", `{"a" x: 1, "ideas": ${JSON.stringify(items(9000))}}`],
    ["a missing comma between items", JSON.stringify(items(9000)).replace("},{", "} {")],
    ["a trailing comma in the object", `{"ideas": ${JSON.stringify(items(9000))},}`],
  ])("%s is refused with JSON.parse's own complaint", async (_, text) => {
    const read = await parseJsonInSlices(text);
    let complaint = "";
    try {
      JSON.parse(text);
    } catch (error) {
      complaint = (error as Error).message;
    }
    expect(complaint).not.toBe("");
    expect(read).toMatchObject({ ok: false, error: { message: complaint } });
  });

  test("the page runs between the parts of a long array", async () => {
    let ran = 0;
    const text = JSON.stringify(items(20000));
    const ticking = setInterval(() => (ran += 1), 0);
    try {
      await parseJsonInSlices(text);
    } finally {
      clearInterval(ticking);
    }
    expect(ran).toBeGreaterThan(2);
  });
});
