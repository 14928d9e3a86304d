// @vitest-environment node
import { readFileSync } from "node:fs";
import { themeTokens } from "@orlim/theme/tokens";

const tokensCss = readFileSync(new URL("../../../packages/theme/src/tokens/tokens.css", import.meta.url), "utf8");

test("the token style sheet declares exactly the tokens of the TypeScript table, with the same values", () => {
  const declared = Object.fromEntries(
    [...tokensCss.matchAll(/^\s*(--[\w-]+)\s*:\s*(.+?);\s*$/gm)].map((m) => [m[1], m[2]]),
  );
  expect(declared).toEqual(themeTokens);
});

// WCAG relative luminance of a #rrggbb colour.
const luminance = (hex: string) => {
  const channel = (i: number) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
};
const contrast = (a: string, b: string) => {
  const [la, lb] = [luminance(a), luminance(b)];
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
};

test.each([
  ["--text-dim", "--bg"],
  ["--text-dim", "--surface"],
  ["--text-dim", "--surface2"],
  ["--text-dim", "--bg-active"],
  ["--text-muted", "--bg-active"],
] as const)("%s text meets AA contrast (4.5:1) on %s", (text, surface) => {
  expect(contrast(themeTokens[text], themeTokens[surface])).toBeGreaterThanOrEqual(4.5);
});
