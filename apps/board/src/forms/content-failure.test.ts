import { describeVariantFailure, elideMiddle, failureReportText, jsonFailureHint, prettyJsonOrFailure } from "./content-failure";
import { artifactSpec } from "./gate-model";

test.each([
  [1200, 0],
  [1201, 2],
])("a text of %i characters elides %i", (length, elided) => {
  const text = "a".repeat(900) + "b".repeat(length - 900);
  const out = elideMiddle(text);
  expect(out.elided).toBe(elided);
  if (elided > 0) expect(out.text).toBe(`${"a".repeat(900)}\n${text.slice(-299)}`);
});

test.each([
  [{ kind: "note" }, 'Board has no renderer for the artifact kind "note", it knows "file" | "link" | "questions".'],
  [{ path: "/x" }, 'The artifact has no "kind", which must be one of "file" | "link" | "questions".'],
  ["text", "Expected the artifact to be an object, got a string."],
  [null, "Expected the artifact to be an object, got null."],
  [{ kind: "file" }, 'A "file" artifact needs a string "path", which is missing.'],
  [{ kind: "file", path: 3 }, 'A "file" artifact\'s "path" must be a string, got a number.'],
  [{ kind: "questions", questions: {} }, 'A "questions" artifact\'s "questions" must be an array, got an object.'],
])("artifact %j is refused: %s", (value, message) => {
  expect(describeVariantFailure(value, artifactSpec)?.message).toBe(message);
});

test("valid artefacts pass, and a refusal carries the expected shapes", () => {
  expect(describeVariantFailure({ kind: "link", url: "https://x", label: "x" }, artifactSpec)).toBeNull();
  const report = describeVariantFailure({ kind: "note" }, artifactSpec);
  expect(report?.expected.split("\n")[0]).toBe('{kind: "file", path: string, label?: string, mediaType?: string}');
  expect(report?.causes).toEqual(['Board renders one artifact per "kind", and it has no renderer for this one.']);
  expect(report?.received).toEqual({ text: '{"kind":"note"}', elided: 0 });
});

test.each([
  ['{"a": 1,}', "There is a comma just before a closing brace or bracket, JSON allows no trailing comma."],
  ["{a: 1}", "A key is missing its double quotes, JSON keys are always quoted strings."],
  ["{“a”: 1}", "The text contains curly quotes, JSON only accepts straight double quotes."],
  ["{'a': 1}", "The text contains single quotes, JSON only accepts double quotes."],
  ['{"a": "cut', "A string is left open, one of the double quotes has no partner."],
  ['{"a": [1', "A bracket is left open, add the matching ]."],
  ['{"a": "x, y:"', "A brace is left open, add the matching }."],
  ["nul", "Check for a trailing comma or a missing quote."],
])("hint for %s", (text, hint) => {
  expect(jsonFailureHint(text)).toBe(hint);
});

test("a text cut inside a string reports the open string in the causes", () => {
  const result = prettyJsonOrFailure('{"a": "cut');
  expect(result.ok).toBe(false);
  if (result.ok) return;
  expect(result.error.causes).toEqual(["The write looks truncated: a string is still open at the end of the document."]);
  expect(result.error.expected).toBe("a JSON document");
  expect(prettyJsonOrFailure('{"a":1}')).toEqual({ ok: true, value: '{\n  "a": 1\n}' });
  expect(failureReportText({ ...result.error, received: { text: "x", elided: 3 } })).toBe(
    `${result.error.message}\n\nExpected:\na JSON document\n\n- The write looks truncated: a string is still open at the end of the document.\n\nReceived:\nx\n(3 characters dropped from the middle)`,
  );
});
