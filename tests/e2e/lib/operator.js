// What the operator does, done the way the operator does it, and the stand-in's
// record of what the board ran, waited for.
import { Key } from "selenium-webdriver";
import { until } from "../../standin/lib/until.js";

const kindOf = `const el = arguments[0];
  return el instanceof HTMLSelectElement ? 'select' : el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? 'text' : null;`;
const choose = `const [el, value] = arguments;
  if (![...el.options].some((o) => o.value === value)) return false;
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('change', { bubbles: true }));
  return true;`;

// Enters `value` into the field that the page expression `locate` finds: a text
// field's text is selected and typed over with key events, so the page sees what
// an operator's typing makes it see; a select gets the option picked. Answers
// false when there is no such field (or no such option).
export async function enter(board, locate, value) {
  const el = await board.exec(`return ${locate} ?? null;`);
  if (!el) return false;
  const kind = await board.exec(kindOf, el);
  if (kind === "select") return board.exec(choose, el, value);
  if (kind !== "text") throw new Error(`not a field: ${locate}`);
  // The old text is selected, so the first key replaces it.
  await board.exec("arguments[0].focus(); arguments[0].select();", el);
  const old = await board.exec("return arguments[0].value", el);
  if (old !== "") await el.sendKeys(Key.BACK_SPACE);
  // A line break is the Enter key.
  if (value !== "") await el.sendKeys(...value.split("\n").flatMap((line, i) => (i === 0 ? [line] : [Key.ENTER, line])).filter((k) => k !== ""));
  const now = await board.exec("return arguments[0].value", el);
  if (now !== value) throw new Error(`the field ${locate} holds ${JSON.stringify(now)} after typing ${JSON.stringify(value)}`);
  return true;
}

// The field matched by a CSS selector in the whole page.
export const field = (selector) => `document.querySelector(${JSON.stringify(selector)})`;

// Clicks what the page expression finds, as a pointer would; answers whether it was there.
export async function press(board, locate) {
  const el = await board.exec(`return ${locate} ?? null;`);
  if (!el) return false;
  await el.click();
  return true;
}

// The first call the stand-in recorded that matches, waited for. The home's call
// log is read under the state lock, so what the call changed is saved by then.
export async function waitForCall(home, match, what, { timeout = 60000 } = {}) {
  let found;
  await until(() => (found = home.calls().find(match)) !== undefined, what, { timeout, every: 200 });
  return found;
}
