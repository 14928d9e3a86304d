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
