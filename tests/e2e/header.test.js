// The header's usage chips at three window widths: a chip is shown whole or
// goes to the "…" menu, never cut at its start. At 900 px a long status line
// gives way to the fixed slots and truncates.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createHome, startDaemons } from "../standin/harness.js";
import { makeUserDirs, withBoard } from "./lib/board.js";

const shellShown = "return !!document.querySelector('[data-testid=board-root]')";

// Each chip shown in the row, with whether it lies wholly inside the row.
const chipsInRow = `
  const row = document.querySelector('[data-testid=usage-chips]');
  if (!row) return null;
  const box = row.getBoundingClientRect();
  const shown = [...row.querySelectorAll('[data-chip]')].filter((c) => c.getAttribute('aria-hidden') !== 'true');
  return {
    shown: shown.map((c) => {
      const r = c.getBoundingClientRect();
      return { text: c.textContent, whole: r.left >= box.left - 0.5 && r.right <= box.right + 0.5 };
    }),
    total: row.querySelectorAll('[data-chip]').length,
    more: row.querySelector('button[aria-label$="more usage meters"]')?.getAttribute('aria-label') ?? null,
  };`;

// Where the status text ends, and where the right group's slots begin and end.
const statusLineFit = `
  const text = document.querySelector('[data-testid=foreman-status-text]');
  const header = text.closest('header');
  const slots = [...header.lastElementChild.children].map((c) => c.getBoundingClientRect()).filter((r) => r.width > 0);
  return {
    text: text.textContent,
    title: text.title,
    truncated: text.scrollWidth > text.clientWidth,
    textRight: text.getBoundingClientRect().right,
    slotsLeft: Math.min(...slots.map((r) => r.left)),
    slotsRight: Math.max(...slots.map((r) => r.right)),
    headerRight: header.getBoundingClientRect().right,
  };`;

test("usage chips fit the header whole at 900, 1280 and 1920 px; a long status line truncates at 900 px", async () => {
  const home = await createHome();
  await startDaemons(home);
  try {
    await withBoard("header-chips", { env: { ...makeUserDirs(home.dir), ...home.env } }, async (board) => {
      await board.waitFor(shellShown, { message: "the main shell" });
      await board.waitFor("return !!document.querySelector('[data-testid=usage-chips] [data-chip]')", { message: "the usage chips" });
      for (const width of [900, 1280, 1920]) {
        await board.driver.manage().window().setRect({ width, height: 832 });
        await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 500)));");
        const row = await board.exec(chipsInRow);
        assert.ok(row, `the chip row at ${width} px`);
        for (const chip of row.shown) assert.ok(chip.whole, `"${chip.text}" is cut at ${width} px`);
        const hidden = row.total - row.shown.length;
        assert.equal(row.more, hidden > 0 ? `${hidden} more usage meters` : null, `the overflow menu at ${width} px`);
        await board.screenshot(`header-chips-${width}`);
      }

      home.mutateState((s) => {
        for (const service of Object.values(s.foreman.report.services)) service.green = false;
        s.foreman.report.overall = "red";
      });
      await board.driver.manage().window().setRect({ width: 900, height: 700 });
      await board.waitFor("return document.querySelector('[data-testid=foreman-status]')?.dataset.state === 'red'", {
        timeout: 40000,
        message: "a red foreman status",
      });
      await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 500)));");
      const line = await board.exec(statusLineFit);
      assert.match(line.text, /^\d+ of \d+ down: /);
      assert.ok(line.truncated, `the status line "${line.text}" is truncated at 900 px`);
      assert.ok(line.textRight <= line.slotsLeft + 0.5, `the status line ends at ${line.textRight}, the slots start at ${line.slotsLeft}`);
      assert.ok(line.slotsRight <= line.headerRight + 0.5, "the slots stay inside the header");
      assert.equal(line.title, line.text, "the whole line on hover");
      await board.screenshot("header-900x700");
    })();
  } finally {
    await home.cleanup();
  }
});
