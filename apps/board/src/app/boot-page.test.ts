// @vitest-environment node
import { readFileSync } from "node:fs";
import { themeTokens } from "@orlim/theme/tokens";

const page = readFileSync(new URL("../../index.html", import.meta.url), "utf8");

test("the boot page's splash uses the theme's background and muted text, and hides once #root has content", () => {
  const style = /<style>([\s\S]*?)<\/style>/.exec(page)?.[1] ?? "";
  expect(style).toMatch(new RegExp(`body\\s*{[^}]*background:\\s*${themeTokens["--bg"]}`));
  expect(style).toMatch(new RegExp(`#boot\\s*{[^}]*color:\\s*${themeTokens["--text-muted"]}`));
  expect(style).toMatch(/#root:not\(:empty\)\s*~\s*#boot\s*{\s*display:\s*none/);
  expect(page).toMatch(/<div id="root"><\/div>\s*<div id="boot">Starting Orlim…<\/div>/);
});

test("the boot page has no inline script: the CSP admits only the build's script files", () => {
  const scripts = [...page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  expect(scripts).toHaveLength(1);
  expect(scripts[0]?.[1]).toContain('type="module"');
  expect(scripts[0]?.[2]?.trim()).toBe("");
});
