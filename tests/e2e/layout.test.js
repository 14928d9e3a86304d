// Layout in the real window, on the sample world with every name and title in
// its odd form (ten thousand characters without a space, right-to-left text,
// emoji): at 1280×800 the run graph's step table shows its rows and a step
// click keeps the operator's zoom, a pinned name leaves the other columns in
// reach, a running job's feed is in view, the strips stand above the split;
// at 1280×800 and 1920×1080 no box is wider than its pane and no cut text
// lacks its whole, in every view state; and every view's row opens with Enter
// and its panel closes with Escape.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { createHome, WORLD } from "../standin/harness.js";
import { addOddTextWorld } from "../standin/lib/world/odd-text.js";
import { activeView as V, columnFit, columnProblems, truncatedWithoutWholeText, widerThanPane } from "./lib/layout.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { slugOf, tourSteps, VIEWS } from "./lib/view-tour.js";

let home;
let daemons;
let board;
before(async () => {
  home = await createHome({ seed: true });
  home.mutateState(addOddTextWorld);
  ({ daemons, board } = await boardOnHome(home));
  await board.driver.manage().window().setRect({ width: 1280, height: 800 });
});
after(() => closeBoardOnHome({ board, daemons, home }));

const { settle, clickButton, show, closePanels, search, walk } = tourSteps(() => board);
const openRow = async (row, detail) => {
  await board.exec(`${V}.querySelector(${JSON.stringify(row)}).click()`);
  await board.waitFor(`return !!${V}.querySelector(${JSON.stringify(detail)})`, { timeout: 30000, message: `the panel of ${row}` });
  await settle();
};
// The split's two panes, by the separator between them.
const panes = `const sep = ${V}.querySelector('[role=separator]'); const left = sep?.previousElementSibling, right = sep?.nextElementSibling;`;

describe("at 1280×800 with a panel open", () => {
  test("the run graph's step table shows its rows, and a click on a step keeps the operator's zoom", async () => {
    await show("Sequence", "tr[data-run-id]");
    await openRow(`tr[data-run-id="${WORLD.runs.running}"]`, '[aria-label="Run detail"]');
    await board.waitFor(`return [...${V}.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Graph' && !b.disabled)`, { timeout: 30000, message: "the Graph button" });
    assert.ok(await clickButton("Graph"));
    const dialog = "document.querySelector('[data-testid=run-graph-dialog]')";
    await board.waitFor(`return !!${dialog}?.querySelector('.react-flow__node')`, { timeout: 30000, message: "the graph's cards" });
    await settle();
    const viewport = `return ${dialog}.querySelector('.react-flow__viewport').style.transform`;
    await board.exec(`${dialog}.querySelector('.react-flow__controls-zoomin').click()`);
    await settle();
    const zoomed = await board.exec(viewport);
    // A step that has run: its card opens the table of its runs under the canvas.
    await board.exec(`[...${dialog}.querySelectorAll('.react-flow__node')].find((n) => /succeeded|running/.test(n.textContent)).click()`);
    await board.waitFor(`return ${dialog}.querySelectorAll('tbody tr').length > 0`, { timeout: 30000, message: "the step's runs" });
    await settle();
    await board.screenshot("layout-1280x800-run-graph-step");
    const table = await board.exec(`
      const box = ${dialog}.querySelector('tbody').closest('[data-virtual-scroll]');
      const head = box.querySelector('thead').getBoundingClientRect().height;
      const row = box.querySelector('tbody tr').getBoundingClientRect().height;
      return { box: box.getBoundingClientRect().height, head, row, rem: parseFloat(getComputedStyle(document.documentElement).fontSize) };`);
    assert.ok(table.box >= table.head + table.row - 1, `the step table is ${table.box} px high, its header ${table.head} px and a row ${table.row} px`);
    assert.ok(table.box <= 14 * table.rem + 1, `the step table is ${table.box} px high, above 14 rem`);
    assert.equal(await board.exec(viewport), zoomed, "the canvas keeps the zoom the operator set");
    await board.exec(`${dialog}.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    await board.waitFor(`return !${dialog}`, { message: "the dialog to close" });
    await closePanels();
  });

  // A pinned column is bounded: a name of any length leaves the columns after it in reach.
  for (const { label, ready, id, columns } of [
    { label: "Scheduler", ready: "tr[data-schedule-id]", id: "Name", columns: ["Name", "Kind", "Caller", "Status", "Pri", "Next fire", "Last fire"] },
    { label: "Projects", ready: "tr[data-project-id]", id: "Name", columns: ["Name", "Added"] },
    { label: "Sequence", ready: "tr[data-run-id]", id: "Sequence", columns: ["Sequence", "Project", "Status", "Updated"] },
  ])
    test(`${label}: beside a panel a long ${id} leaves every column in reach`, async () => {
      await show(label, ready);
      await openRow(ready, "[role=separator]");
      const fit = await board.exec(columnFit(V, id));
      assert.ok(fit, `a "${id}" column`);
      assert.deepEqual(columnProblems(fit, id, { min: 150, columns }), []);
      await closePanels();
    });

  test("Messaging's Kind, Source and Target are whole beside a panel", async () => {
    await show("Messaging", "[data-testid=message-row]");
    await openRow("[data-testid=message-row]", "[data-testid=message-detail]");
    const cut = await board.exec(`
      const heads = [...${V}.querySelectorAll('thead th')].map((h) => h.textContent.trim());
      const cut = [];
      for (const name of ['Kind', 'Source', 'Target']) {
        const at = heads.indexOf(name);
        for (const row of ${V}.querySelectorAll('tbody tr')) {
          const line = row.children[at]?.querySelector('*') ?? row.children[at];
          if (line && line.scrollWidth > line.clientWidth + 1) cut.push(name + ': ' + line.textContent);
        }
      }
      return cut;`);
    assert.deepEqual(cut, []);
    await closePanels();
  });

  test("a running job's live feed is in view and high enough to watch, with its question open", async () => {
    await show("Dispatch", "tr[data-job-id]");
    await openRow(`tr[data-job-id="${WORLD.jobs.running}"]`, "[data-testid=worker-feed]");
    await board.screenshot("layout-1280x800-job-feed");
    const box = await board.exec(`
      const panel = ${V}.querySelector('[aria-label="Job detail"]').getBoundingClientRect();
      const feed = ${V}.querySelector('[data-testid=worker-feed]').getBoundingClientRect();
      return { panelTop: panel.top, panelBottom: panel.bottom, top: feed.top, bottom: feed.bottom };`);
    assert.ok(box.bottom <= box.panelBottom + 1 && box.top >= box.panelTop, `the feed at ${box.top}–${box.bottom} stands in its panel at ${box.panelTop}–${box.panelBottom}`);
    assert.ok(box.bottom - box.top >= (box.panelBottom - box.panelTop) / 3, `the feed is ${box.bottom - box.top} px of a ${box.panelBottom - box.panelTop} px panel`);
    await closePanels();
  });

  // What stands above the split beside a row's panel, across the whole width (for Dispatch's form, left of it).
  const pastSplit = (selector) => `${panes} const s = ${V}.querySelector(${JSON.stringify(selector)}); return !s || !sep ? null : !left.contains(s) && !right.contains(s) && s.getBoundingClientRect().bottom <= sep.getBoundingClientRect().top;`;
  for (const { label, ready, row, strips, select } of [
    { label: "Dispatch", ready: "tr[data-job-id]", row: "tr[data-job-id]", strips: ["[data-testid=job-stats-strip]", '[aria-label="History signals"]', "[data-testid=job-filter-bar]", "[data-testid=list-footer]"] },
    { label: "Scheduler", ready: "tr[data-schedule-id]", row: "tr[data-schedule-id]", strips: ["button[aria-pressed]"] },
    { label: "Messaging", ready: "[data-testid=message-row]", row: "[data-testid=message-row]", strips: ["[data-testid=messaging-selection]"], select: "[data-testid=message-row] input[type=checkbox]" },
  ])
    test(`${label}'s strips stand above the split beside a panel`, async () => {
      await show(label, ready);
      if (select) await board.exec(`${V}.querySelector(${JSON.stringify(select)}).click()`);
      await openRow(row, "[role=separator]");
      for (const strip of strips) assert.equal(await board.exec(pastSplit(strip)), true, `${strip} above the split`);
      await closePanels();
      if (select) await board.exec(`${V}.querySelector(${JSON.stringify(select)})?.click()`);
    });

  test("beside the New task form, Dispatch's whole content stands left of it", async () => {
    await show("Dispatch", "tr[data-job-id]");
    assert.ok(await clickButton("New task"));
    await board.waitFor(`return !!${V}.querySelector('form')`, { message: "the New task form" });
    for (const strip of ["[data-testid=job-stats-strip]", "[data-testid=list-footer]"])
      assert.equal(await board.exec(`${panes} return !!left?.querySelector(${JSON.stringify(strip)});`), true, `${strip} left of the form`);
    await closePanels();
  });
});

for (const size of [
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
])
  describe(`odd texts at ${size.width}×${size.height}`, () => {
    before(() => board.driver.manage().window().setRect(size));
    after(() => board.driver.manage().window().setRect({ width: 1280, height: 800 }));
    for (const view of VIEWS)
      test(`${view.label}: no box wider than its pane, no cut text without its whole`, async () => {
        const problems = [];
        const slug = `layout-${size.width}x${size.height}-odd-${slugOf(view)}`;
        await walk(view, async (state) => {
          await board.screenshot(`${slug}${state}`);
          for (const f of await board.exec(widerThanPane(V))) problems.push(`${state || "list"}: ${f.what} "${f.text}" is ${f.width} px in a ${f.pane} px pane`);
          for (const text of await board.exec(truncatedWithoutWholeText(V))) problems.push(`${state || "list"}: "${text}" cut without its whole text`);
        });
        assert.deepEqual(problems, []);
      });
  });

describe("the keyboard", () => {
  const focusRow = (row) => `
    const el = ${V}.querySelector(${JSON.stringify(row)});
    const target = el.matches("[tabindex='0'], button") ? el : el.querySelector("[data-roving-row], [tabindex='0'], button");
    target.focus();
    return document.activeElement === target;`;
  const press = (key) => board.driver.switchTo().activeElement().sendKeys(key);
  const hasButton = (text) => `[...${V}.querySelectorAll('button')].some((b) => b.textContent.trim() === ${JSON.stringify(text)})`;
  const panelOpen = (view) => (view.opened ? `return ${hasButton(view.opened)};` : `${panes} return !!right && right.contains(document.activeElement);`);
  const panelClosed = (view) => (view.opened ? `return !${hasButton(view.opened)};` : `return !${V}.querySelector('[role=separator]');`);
  for (const view of VIEWS.filter((v) => v.row))
    test(`${view.label}: Enter on a row opens its panel with the focus in it; Escape closes it and gives the focus back to the row`, async () => {
      await show(view.label, view.ready);
      if (view.search) await search(view);
      await closePanels();
      if (view.opened) await board.exec(`[...${V}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(view.opened)})?.click()`);
      assert.ok(await board.exec(focusRow(view.row)), "the row takes the focus");
      await press(Key.ENTER);
      await board.waitFor(panelOpen(view), { timeout: 30000, message: `${view.label}: the panel open with the focus in it` });
      await settle();
      await press(Key.ESCAPE);
      await board.waitFor(panelClosed(view), { timeout: 15000, message: `${view.label}: the panel closed` });
      assert.equal(await board.exec(`return !!document.activeElement?.closest(${JSON.stringify(view.row)})`), true, "the focus is back on the row");
    });
});
