// A tour of every view on the stand-in's sample world at one window size: each
// view's main state, a detail panel, a form and each dialog and popover, with a
// screenshot and axe-core on every state; the forms' fields must not overlap,
// and beside an open panel each list keeps its identifying column readable. One
// board session per size, each size its own test file.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { axeFindings } from "./axe.js";
import { activeView, columnFit, columnProblems, overlappingFields, truncatedWithoutWholeText } from "./layout.js";
import { WORLD } from "../../standin/harness.js";
import { boardOnNewHome, closeBoardOnHome } from "./standin-board.js";
import { enter } from "./operator.js";

// The identifying column keeps at least this width at 1280 px beside an open
// panel (a view whose identifier is a short id gives its own); every column a
// view names stays, reached by a sideways scroll that keeps the identifying
// column in view.
const MIN_ID_COLUMN = 150;

const V = activeView;
const clickIn = (scope, text) =>
  `const b = [...(${scope}?.querySelectorAll('button') ?? [])].find((x) => x.textContent.trim() === ${JSON.stringify(text)} && !x.disabled); if (b) b.click(); return !!b;`;
const clickLabelled = (scope, label) =>
  `const b = ${scope}?.querySelector('[aria-label=${JSON.stringify(label)}]'); if (b) b.click(); return !!b;`;
const closePanel = `const b = [...${V}.querySelectorAll('[aria-label^="Close"]')].find((x) => x.getClientRects().length > 0); if (b) b.click(); return !!b;`;
// Where a view's title sits and how it and the view's own text are set.
const pageFrame = `
  const view = ${V};
  const h1 = view.querySelector('h1');
  if (!h1) return null;
  const box = h1.getBoundingClientRect();
  const font = (el) => { const c = getComputedStyle(el); return [c.fontFamily, c.fontSize, c.fontWeight, c.color].join(' '); };
  return { left: Math.round(box.left), top: Math.round(box.top - view.getBoundingClientRect().top), title: font(h1), body: getComputedStyle(view).fontSize };`;
const settle = (board) => board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));");

// Each view: how to know it has loaded, which row opens its detail, which
// button opens its form, and the list's identifying column.
const VIEWS = [
  { label: "Foreman", ready: "[data-testid=foreman-service-row]", row: "[data-testid=foreman-service-row]", detail: "[data-testid=foreman-service-detail]", id: "Service" },
  { label: "Scheduler", ready: "tr[data-schedule-id]", row: "tr[data-schedule-id]", detail: '[aria-label="Schedule detail"]', form: "New schedule", id: "Name", columns: ["Name", "Kind", "Caller", "Status", "Pri", "Next fire", "Last fire"] },
  { label: "Deputy", ready: "[data-testid=deputy-start-form] select option" },
  { label: "Sequence", ready: "tr[data-run-id]", row: "tr[data-run-id]", detail: '[aria-label="Run detail"]', form: "New run", id: "Sequence" },
  { label: "Dispatch", ready: "tr[data-job-id]", row: `tr[data-job-id="${WORLD.jobs.running}"]`, detail: '[aria-label="Job detail"]', form: "New task", id: "Job", idMin: 60, columns: ["Status", "Job", "Caller", "Pri", "Queued", "Duration"], wide: ['[aria-label="History signals"]', "[data-testid=job-stats-strip]"] },
  { label: "Brain", ready: "input[type=search]", search: "board tests", row: '[data-hit-key^="library:"]', detail: '[aria-label="Close document"]' },
  { label: "Memory", ready: "tr[data-memory-id]", row: "tr[data-memory-id]", detail: "[data-memory-detail], aside, section", form: "New memory", id: "Content", columns: ["Content", "Scope", "Project", "Kind", "Tier", "Category", "Status"] },
  { label: "Library", ready: "[data-document-id]", row: "[data-document-id]", detail: '[aria-label="Close document"]', form: "New document" },
  { label: "Code Index", ready: "tbody tr" },
  { label: "Ideas", ready: "[data-testid=idea-row]", row: "[data-testid=idea-row]", form: "New idea" },
  { label: "Sequence Design", ready: "tbody tr", row: "tbody tr", form: "New sequence", id: "Sequence" },
  { label: "Projects", ready: "tr[data-project-id]", row: "tr[data-project-id]", form: "New project", id: "Name" },
  { label: "Messaging", ready: "[data-testid=message-row]", row: "[data-testid=message-row]", detail: "[data-testid=message-detail]", id: "Title", columns: ["Status", "Kind", "Source", "Target", "Title", "Created"] },
  { label: "Usage", ready: "section" },
  { label: "Settings", ready: "tbody tr", row: "tbody tr", detail: '[aria-label="Close setting detail"], [aria-label="Close app detail"]', id: "Setting" },
];

export function visualTour(size) {
  const tag = `${size.width}x${size.height}`;
  describe(`visual tour at ${tag}`, () => {
    let home, daemons, board;
    before(async () => {
      ({ home, daemons, board } = await boardOnNewHome());
      await board.driver.manage().window().setRect(size);
      await settle(board);
    });
    after(() => closeBoardOnHome({ board, daemons, home }));
    const frames = new Map();

    // One state: a screenshot, axe-core on the whole page, and the cut texts.
    const look = async (name, problems) => {
      await settle(board);
      await board.screenshot(`tour-${tag}-${name}`);
      for (const f of await axeFindings(board, "body")) {
        if (f.impact !== "serious" && f.impact !== "critical") continue;
        const texts = await board.exec("return arguments[0].map((s) => document.querySelector(s)?.textContent.trim().slice(0, 40))", f.nodes);
        problems.push(`${name}: axe ${f.id}: ${f.nodes.map((n, i) => `${n} "${texts[i]}"`).join(" | ")}`);
      }
      const cut = await board.exec(truncatedWithoutWholeText("document.body"));
      if (cut.length) problems.push(`${name}: cut without its whole text: ${cut.join(" | ")}`);
    };
    const noOverlap = async (name, problems) => {
      const found = await board.exec(overlappingFields("document.body"));
      if (found.forms === 0) problems.push(`${name}: no form found`);
      for (const o of found.overlaps) problems.push(`${name}: "${o.a}" overlaps "${o.b}"`);
    };
    const idColumn = async (name, view, problems) => {
      if (!view.id || size.width !== 1280) return;
      const fit = await board.exec(columnFit(V, view.id));
      if (!fit) return problems.push(`${name}: no "${view.id}" column beside the panel`);
      for (const p of columnProblems(fit, view.id, { min: view.idMin ?? MIN_ID_COLUMN, columns: view.columns })) problems.push(`${name}: ${p}`);
    };

    // Strips a view puts across the whole width reach past the split's separator.
    const wideStrips = async (name, view, problems) => {
      for (const strip of view.wide ?? []) {
        const past = await board.exec(
          `const s = ${V}.querySelector(arguments[0]); const sep = ${V}.querySelector('[role=separator]'); return s && sep ? s.getBoundingClientRect().right > sep.getBoundingClientRect().right : null;`,
          strip,
        );
        if (past !== true) problems.push(`${name}: ${strip} ${past === null ? "not found" : "stays in the list's pane"}`);
      }
    };

    for (const view of VIEWS) {
      test(view.label, async () => {
        const problems = [];
        const slug = view.label.toLowerCase().replace(/ /g, "-");
        await board.exec(`document.querySelector('nav button[aria-label="${view.label}"]').click()`);
        await board.waitFor(`return !!${V}?.querySelector(${JSON.stringify(view.ready)})`, { timeout: 60000, message: `${view.label} loaded` });
        await look(slug, problems);
        frames.set(view.label, await board.exec(pageFrame));

        if (view.search) {
          assert.ok(await enter(board, `${V}.querySelector("input[type=search]")`, view.search));
          await board.waitFor(`return !!${V}.querySelector(${JSON.stringify(view.row)})`, { timeout: 60000, message: `${view.label} results` });
          await look(`${slug}-results`, problems);
        }
        if (view.label === "Deputy") await noOverlap(`${slug}-start-form`, problems);

        if (view.row) {
          await board.exec(`${V}.querySelector(${JSON.stringify(view.row)}).click()`);
          await board.waitFor(`return !!${V}.querySelector('[role=separator]')`, { timeout: 30000, message: `${view.label} detail` });
          if (view.detail) await board.waitFor(`return !!${V}.querySelector(${JSON.stringify(view.detail)})`, { timeout: 30000, message: `${view.label} detail content` });
          await look(`${slug}-detail`, problems);
          await idColumn(`${slug}-detail`, view, problems);
          await wideStrips(`${slug}-detail`, view, problems);
        }

        if (view.form) {
          assert.ok(await board.exec(clickIn(V, view.form)), `the "${view.form}" button`);
          await board.waitFor(`return !!${V}.querySelector('form')`, { timeout: 30000, message: `${view.label} form` });
          await look(`${slug}-form`, problems);
          await noOverlap(`${slug}-form`, problems);
          await idColumn(`${slug}-form`, view, problems);
        }
        await board.exec(closePanel);

        assert.deepEqual(problems, []);
      });
    }

    test("every view has the same page frame: title, its place and type, and the body's type size", () => {
      const [first, ...rest] = [...frames.entries()];
      assert.ok(first, "no view was visited");
      for (const [label, frame] of rest) {
        assert.ok(frame, `${label} has a title`);
        const { top, ...look } = frame;
        const { top: firstTop, ...firstLook } = first[1];
        assert.deepEqual(look, firstLook, `${label} against ${first[0]}`);
        // Header rows centre their title; a taller control beside it may move it a little.
        assert.ok(Math.abs(top - firstTop) <= 4, `${label}'s title starts ${top} px down, ${first[0]}'s ${firstTop} px`);
      }
    });

    test("dialogs and popovers", async () => {
      const problems = [];
      // The run graph, from a run's detail.
      await board.exec(`document.querySelector('nav button[aria-label="Sequence"]').click()`);
      await board.waitFor(`return !!${V}?.querySelector('tr[data-run-id]')`, { timeout: 60000, message: "the runs" });
      await board.exec(`${V}.querySelector('tr[data-run-id]').click()`);
      await board.waitFor(`return [...(${V}.querySelectorAll('[aria-label="Run detail"] button'))].some((b) => b.textContent.trim() === 'Graph' && !b.disabled)`, {
        timeout: 30000,
        message: "the Graph button",
      });
      await board.exec(clickIn(`${V}.querySelector('[aria-label="Run detail"]')`, "Graph"));
      await board.waitFor("return !!document.querySelector('[data-testid=run-graph-dialog] .react-flow__node')", { timeout: 30000, message: "the run graph" });
      await look("run-graph-dialog", problems);
      await board.exec(clickIn("document.querySelector('[data-testid=run-graph-dialog]')", "Close"));
      await board.waitFor("return !document.querySelector('[data-testid=run-graph-dialog]')", { message: "the run graph closed" });

      // The verify dialog of the ideas.
      await board.exec(`document.querySelector('nav button[aria-label="Ideas"]').click()`);
      await board.waitFor(`return !!${V}?.querySelector('[data-testid=idea-row]')`, { timeout: 60000, message: "the ideas" });
      await board.exec(clickIn(V, "Verify"));
      await board.waitFor("return !!document.querySelector('[data-testid=verify-dialog]')", { message: "the verify dialog" });
      await look("verify-dialog", problems);
      await board.exec(clickLabelled("document.querySelector('[data-testid=verify-dialog]')", "Close"));

      // Help, from the header.
      await board.exec(clickLabelled("document", "Help"));
      await board.waitFor("return !!document.querySelector('[role=dialog]')", { message: "the help dialog" });
      await look("help-dialog", problems);
      // The guide chooser, from help.
      await board.exec("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.includes('Guided paths')).click()");
      await board.waitFor("return [...document.querySelectorAll('[role=dialog]')].some((d) => !d.textContent.includes('Guided paths'))", { message: "the guide chooser" });
      await look("guide-chooser", problems);
      await board.exec("document.querySelector('[role=dialog] [aria-label=Close]')?.click()");
      await board.waitFor("return !document.querySelector('[role=dialog]')", { message: "the guide chooser closed" });

      // The messages popover under the bell.
      await board.exec("document.querySelector('[data-testid=notification-bell]').click()");
      await board.waitFor("return !!document.querySelector('[data-testid=notification-popover]')", { message: "the messages popover" });
      await look("messages-popover", problems);
      await board.exec("document.querySelector('[data-testid=notification-bell]').click()");

      // The usage meters that do not fit the header, where some are left out.
      if (await board.exec("return !!document.querySelector('[data-testid=usage-overflow]')")) {
        await board.exec("document.querySelector('[data-testid=usage-overflow]').click()");
        await look("usage-overflow-popover", problems);
        await board.exec("document.querySelector('[data-testid=usage-overflow]').click()");
      }

      assert.deepEqual(problems, []);
    });
  });
}
