import { parseReviewBody, reviewSummary, repeatText } from "./review";

test("plain notes stay one Markdown segment titled Evidence", () => {
  const body = "Looks fine.\n\n- tidy\n- ok\n";
  expect(parseReviewBody(body)).toEqual([{ kind: "markdown", text: body }]);
  expect(reviewSummary(parseReviewBody(body))).toBe("Evidence");
});

test("findings are ordered by tier; a pasted copy becomes a repeat", () => {
  const block = "- nit: spacing\n- **Blocking** crashes on empty input\n- a note\n";
  const segments = parseReviewBody(`Intro\n${block}\nAgain:\n${block}`);
  expect(segments).toEqual([
    { kind: "markdown", text: "Intro\n" },
    { kind: "findings", findings: [{ tier: "blocking", text: "**Blocking** crashes on empty input" }, { tier: "nit", text: "nit: spacing" }], notes: ["a note"], checks: [] },
    { kind: "markdown", text: "\nAgain:\n" },
    { kind: "repeat", count: 3, checks: [] },
  ]);
  expect(reviewSummary(segments)).toBe("Evidence (1 blocking, 1 nit)");
  expect(repeatText({ count: 3, checks: [] })).toBe("The same 3 items as above.");
  expect(repeatText({ count: 0, checks: ["x"] })).toBe("The same 1 check as above.");
});

test.each([
  ["- **Blocking** x", "blocking"],
  ["- (should fix) x", "should-fix"],
  ["- Should-fix: x", "should-fix"],
  ["1. nit: x", "nit"],
  ["- Blockingly x", null],
  ["- verified the build", "check"],
  ["- AC2 holds", "check"],
])("%s classifies as %s", (line, tier) => {
  const [segment] = parseReviewBody(line);
  if (tier === null) expect(segment?.kind).toBe("markdown");
  else if (tier === "check") expect(segment).toMatchObject({ kind: "findings", checks: [line.replace(/^- /, "")] });
  else expect(segment).toMatchObject({ kind: "findings", findings: [{ tier }] });
});

test("bullets in a fence are never findings; continuation lines stay in their bullet", () => {
  expect(parseReviewBody("```\n- blocking: no\n```\n")).toEqual([{ kind: "markdown", text: "```\n- blocking: no\n```\n" }]);
  const [segment] = parseReviewBody("- blocking: one\n  more\n\n  still\n- nit: two");
  expect(segment).toMatchObject({ findings: [{ text: "blocking: one\n  more\n\n  still" }, { text: "nit: two" }] });
});
