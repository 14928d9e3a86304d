// Page scripts for WebDriver's executeScript: open a view by its sidebar
// label, set a form field as typing would, find a control by its label, and
// click a button by its text.
export const openView = (label) => `document.querySelector('button[aria-label="${label}"]').click()`;
export const setField = (selector, value) => `
  const el = document.querySelector(${JSON.stringify(selector)});
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`;
export const labelled = (scope, label) =>
  `[...document.querySelectorAll('${scope} label')].find((l) => (l.querySelector('span') ?? l).textContent.trim() === ${JSON.stringify(label)}).control`;
export const clickButton = (scope, text) =>
  `[...document.querySelectorAll('${scope} button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click()`;
