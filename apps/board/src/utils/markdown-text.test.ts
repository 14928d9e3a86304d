import { expect, test } from "vitest";
import { markdownPlainText } from "./markdown-text";

test.each([
  ["## Rule: small pull requests", "Rule: small pull requests"],
  ["# Title #", "Title"],
  ["Prefer **small** and _focused_ changes, ~~never~~ `git push -f`.", "Prefer small and focused changes, never git push -f."],
  ["See [the guide](https://example.invalid/guide) and ![chart](img.png).", "See the guide and chart."],
  ["> quoted\n> > nested", "quoted\nnested"],
  ["- one\n* two\n1. three\n- [x] done", "• one\n• two\n1. three\ndone"],
  ["```ts\nconst a = 1;\n```", "const a = 1;"],
  ["above\n\n---\n\nbelow", "above\nbelow"],
  ["| a | b |\n|---|:-:|\n| 1 | 2 |", "a · b\n1 · 2"],
  ["<details><summary>More</summary>text</details>", "Moretext"],
  ["snake_case_name and 2 * 3 * 4", "snake_case_name and 2 * 3 * 4"],
])("%j reads %j", (markdown, text) => {
  expect(markdownPlainText(markdown)).toBe(text);
});
