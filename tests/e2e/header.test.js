// The header's usage chips at three window widths: a chip is shown whole or
// goes to the "…" menu, never cut at its start. At 900 px a long status line
// gives way to the fixed slots and truncates. A hung program never leaves the
// header or a list saying all is well.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import { createHome, startDaemons } from "../standin/harness.js";
import { CONSOLES } from "../standin/lib/world/consoles.js";
import { carrying, processesWith } from "../standin/lib/processes.js";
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

// The stand-in runs of one command now out in this home.
const runsOut = (orlimHome, app, command) =>
  processesWith(carrying(`ORLIM_STANDIN_HOME=${orlimHome}`)).filter((pid) => {
    const words = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    const at = words.findIndex((w) => w.endsWith("standin.js"));
    return at >= 0 && words[at + 1] === app && words[at + 2] === command;
  }).length;

test("a hung foreman check and a hung scheduler list are said so within the limit, and a later change shows once they answer", async () => {
  const limitMs = 4000;
  const home = await createHome();
  await startDaemons(home);
  const header = "document.querySelector('[data-testid=foreman-status]')";
  const view = "document.querySelector('[data-testid=scheduler-view]')";
  const nightly = `${view}?.querySelector('tr[data-schedule-id="${CONSOLES.schedules.nightly}"]')`;
  const refresh = `[...${view}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Refresh').click()`;
  try {
    const env = { ...makeUserDirs(home.dir), ...home.env, ORLIM_BOARD_TEST_PROGRAM_TIME_LIMIT_MS: String(limitMs) };
    await withBoard("header-hung", { env }, async (board) => {
      await board.waitFor(shellShown, { message: "the main shell" });
      await board.waitFor(`return ['green', 'red'].includes(${header}?.dataset.state)`, { timeout: 60000, message: "a foreman report" });
      await board.exec("document.querySelector('button[aria-label=Scheduler]').click()");
      await board.waitFor(`return !!${nightly}`, { timeout: 60000, message: "the schedules" });

      // The check prints half its report and goes silent; the list leaves a child holding its pipes.
      home.hang("foreman check", { halfReport: true });
      home.hang("scheduler list", { holdPipes: true });
      const hungAt = Date.now();
      // The list reads again when asked (it has no poll of its own).
      await board.exec(refresh);
      const saysSo = await Promise.all([
        board
          .waitFor(`return ${header}?.dataset.state === 'error' && ${header}.querySelector('[title]')?.title.includes('\\norlim-foreman check did not answer within 4 s\\n')`, {
            timeout: 60000,
            message: "the header saying the check did not answer",
          })
          .then(() => Date.now() - hungAt),
        board
          .waitFor(`return (${view}?.textContent ?? '').includes('scheduler list refresh failed, showing the last good list: orlim-scheduler list did not answer within 4 s')`, {
            timeout: 60000,
            message: "the scheduler saying its list did not answer",
          })
          .then(() => Date.now() - hungAt),
      ]);
      // The header polls every 15 s; each says so once the limit has passed.
      assert.ok(saysSo[0] < 15000 + limitMs + 8000, `the header said so after ${saysSo[0]} ms`);
      assert.ok(saysSo[1] >= limitMs && saysSo[1] < limitMs + 8000, `the list said so after ${saysSo[1]} ms`);
      assert.ok(await board.exec(`return !!${nightly}`), "the last good list stays");
      // Going away and back may read again; every hung run is ended at its limit, with what it started.
      for (let i = 0; i < 4; i += 1) {
        await board.exec("document.querySelector('button[aria-label=Foreman]').click()");
        await board.exec("document.querySelector('button[aria-label=Scheduler]').click()");
      }
      await new Promise((r) => setTimeout(r, 500));
      const out = runsOut(home.orlimHome, "scheduler", "list");
      await new Promise((r) => setTimeout(r, limitMs + 2000 + 1500));
      const left = runsOut(home.orlimHome, "scheduler", "list");
      assert.equal(left, 0, `${left} scheduler list runs still out past the limit`);
      await board.screenshot("header-hung");
      console.log(`# said so after: header ${saysSo[0]} ms, list ${saysSo[1]} ms; scheduler list runs out after 4 view switches: ${out}, past the limit: ${left}`);

      home.mutateState((s) => {
        for (const service of Object.values(s.foreman.report.services)) service.green = false;
        s.foreman.report.overall = "red";
        s.scheduler.schedules.find((x) => x.id === CONSOLES.schedules.nightly).label = "nightly review, answered again";
      });
      home.release("foreman check");
      home.release("scheduler list");
      await board.exec(refresh);
      await board.waitFor(`return (${view}?.textContent ?? '').includes('nightly review, answered again') && !(${view}.textContent.includes('refresh failed'))`, {
        timeout: 60000,
        message: "the list answering again",
      });
      await board.waitFor(`return ${header}?.dataset.state === 'red' && /^\\d+ of \\d+ down: /.test(${header}.textContent)`, {
        timeout: 60000,
        message: "the header answering again",
      });
    })();
  } finally {
    await home.cleanup();
  }
});
