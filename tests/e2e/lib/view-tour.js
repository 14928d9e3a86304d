// Every view's states for a tour of the real window: how to know the view has
// loaded, the row that opens its panel, the button that opens its form, and
// the steps that walk them.
import assert from "node:assert/strict";
import { activeView as V } from "./layout.js";
import { enter } from "./operator.js";

export const VIEWS = [
  { label: "Foreman", ready: "[data-testid=foreman-service-row]", row: "[data-testid=foreman-service-row]" },
  { label: "Scheduler", ready: "tr[data-schedule-id]", row: "tr[data-schedule-id]", form: "New schedule" },
  { label: "Deputy", ready: "[data-testid=deputy-start-form] select option" },
  { label: "Sequence", ready: "tr[data-run-id]", row: "tr[data-run-id]", form: "New run" },
  { label: "Dispatch", ready: "tr[data-job-id]", row: "tr[data-job-id]", form: "New task" },
  { label: "Brain", ready: "input[type=search]", search: "board", row: "[data-hit-key]" },
  { label: "Memory", ready: "tr[data-memory-id]", row: "tr[data-memory-id]", form: "New memory" },
  { label: "Library", ready: "[data-document-id]", row: "[data-document-id]", form: "New document" },
  { label: "Code Index", ready: "tbody tr" },
  // The composer beside the list stands for the selected ideas: a row opens into it.
  { label: "Ideas", ready: "[data-testid=idea-row]", row: "[data-testid=idea-row]", form: "New idea", opened: "Clear 1 selected" },
  { label: "Sequence Design", ready: "tbody tr", row: "tbody tr", form: "New sequence" },
  { label: "Projects", ready: "tr[data-project-id]", row: "tr[data-project-id]", form: "New project" },
  { label: "Messaging", ready: "[data-testid=message-row]", row: "[data-testid=message-row]" },
  { label: "Usage", ready: "section" },
  { label: "Settings", ready: "tbody tr", row: "tbody tr" },
];

export const slugOf = (view) => view.label.toLowerCase().replace(/ /g, "-");

/** The steps of a tour on the board `boardOf` answers (made before the suite starts it). */
export function tourSteps(boardOf) {
  const board = {
    exec: (...args) => boardOf().exec(...args),
    execAsync: (...args) => boardOf().execAsync(...args),
    waitFor: (...args) => boardOf().waitFor(...args),
  };
  const settle = () => board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));");
  const clickButton = (text) =>
    board.exec(`const b = [...${V}.querySelectorAll('button')].find((x) => x.textContent.trim() === ${JSON.stringify(text)} && !x.disabled); if (b) b.click(); return !!b;`);
  const show = async (label, ready) => {
    await board.exec(`document.querySelector('nav button[aria-label="${label}"]').click()`);
    await board.waitFor(`return !!${V}?.querySelector(${JSON.stringify(ready)})`, { timeout: 60000, message: `${label} loaded` });
    await settle();
  };
  const closePanels = async () => {
    for (let i = 0; i < 2; i++) {
      await board.exec(`const b = [...${V}.querySelectorAll('[aria-label^="Close"]')].find((x) => x.getClientRects().length > 0); if (b) b.click();`);
      await settle();
    }
  };
  const search = async (view) => {
    assert.ok(await enter(board, `${V}.querySelector("input[type=search]")`, view.search));
    await board.waitFor(`return !!${V}.querySelector(${JSON.stringify(view.row)})`, { timeout: 60000, message: `${view.label} results` });
  };
  // A panel still reading says "Loading…"; it is given a while to land (a panel that never does is looked at as it is).
  const landed = async () => {
    const reading = `const sep = ${V}.querySelector('[role=separator]'); return !!sep && [...sep.nextElementSibling.querySelectorAll('*')].some((e) => e.children.length === 0 && /^Loading/.test(e.textContent.trim()));`;
    for (const until = Date.now() + 10000; Date.now() < until && (await board.exec(reading)); ) await new Promise((r) => setTimeout(r, 200));
    await settle();
  };
  /** Shows the view, then its panel, then its form, calling `look(state)` in each ("", "-panel", "-form"). */
  const walk = async (view, look) => {
    await show(view.label, view.ready);
    if (view.search) await search(view);
    await look("");
    if (view.row) {
      await board.exec(`${V}.querySelector(${JSON.stringify(view.row)}).click()`);
      await board.waitFor(`return !!${V}.querySelector('[role=separator]')`, { timeout: 30000, message: `${view.label} panel` });
      await landed();
      await look("-panel");
    }
    if (view.form) {
      assert.ok(await clickButton(view.form), `the "${view.form}" button`);
      await board.waitFor(`return !!${V}.querySelector('form')`, { timeout: 30000, message: `${view.label} form` });
      await settle();
      await look("-form");
    }
    await closePanels();
  };
  return { settle, clickButton, show, closePanels, search, walk };
}
