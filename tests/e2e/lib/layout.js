// In-page layout checks for the visual tour. Each export is a script text
// that runs in the page and returns what it found; the view it looks at is
// the one the view host shows (the others stay mounted but hidden).

export const activeView = `[...document.querySelectorAll('main > div')].find((d) => d.getClientRects().length > 0)`;

const visible = `(el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; }`;

/**
 * Pairs of boxes that overlap inside each open form: the fields of its body
 * (the form's direct rows) and every control. Returns [{ a, b }] described by
 * their labels.
 */
export const overlappingFields = (scope) => `
  const root = ${scope};
  const isVisible = ${visible};
  const name = (el) => (el.id ? '#' + el.id : '') + ' ' + (el.getAttribute('aria-label') ?? el.closest('label, [role=group]')?.textContent?.trim().slice(0, 30) ?? el.tagName);
  const overlaps = [];
  const check = (els) => {
    const boxes = els.filter(isVisible).map((el) => ({ el, r: el.getBoundingClientRect() }));
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].r, b = boxes[j].r;
        if (boxes[i].el.contains(boxes[j].el) || boxes[j].el.contains(boxes[i].el)) continue;
        const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (x > 1 && y > 1) overlaps.push({ a: name(boxes[i].el), b: name(boxes[j].el) });
      }
  };
  const forms = [...(root?.querySelectorAll('form') ?? [])];
  for (const form of forms) {
    const body = form.firstElementChild;
    if (body) check([...body.children]);
    check([...form.querySelectorAll('input:not([type=hidden]), select, textarea, .cm-editor')]);
  }
  return { forms: forms.length, overlaps };`;

/**
 * The header cell named `header` in the list beside an open panel: its width,
 * its right edge and its table's, and the right edge of the box that clips them
 * (a column past it is behind a scroll bar).
 */
export const columnFit = (scope, header) => `
  const root = ${scope};
  const th = [...(root?.querySelectorAll('thead th') ?? [])].find((h) => h.getClientRects().length > 0 && h.textContent.trim() === ${JSON.stringify(header)});
  if (!th) return null;
  const r = th.getBoundingClientRect();
  // The nearest box that clips it: a scrolling list or the split's pane.
  let pane = th.parentElement;
  while (pane && pane !== root && getComputedStyle(pane).overflowX === 'visible') pane = pane.parentElement;
  const p = (pane ?? root).getBoundingClientRect();
  const table = th.closest('table').getBoundingClientRect();
  return { width: Math.round(r.width), right: Math.round(r.right), tableRight: Math.round(table.right), paneRight: Math.round(p.right) };`;

/**
 * Text elements cut short (an ellipsis or a line clamp that hides text) whose
 * whole text is neither in their own or an ancestor's title nor in an
 * accessible name. Returns their texts.
 */
export const truncatedWithoutWholeText = (scope) => `
  const root = ${scope};
  const isVisible = ${visible};
  const cut = [];
  for (const el of root?.querySelectorAll('*') ?? []) {
    if (!isVisible(el) || el.children.length > 0) continue;
    const style = getComputedStyle(el);
    const clipsX = style.textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth + 1;
    const clipsY = style.webkitLineClamp !== 'none' && style.webkitLineClamp !== '' && el.scrollHeight > el.clientHeight + 1;
    if (!clipsX && !clipsY) continue;
    const text = el.textContent.trim();
    const titled = el.closest('[title]')?.getAttribute('title') ?? '';
    const named = el.closest('[aria-label]')?.getAttribute('aria-label') ?? '';
    if (!titled.includes(text) && !named.includes(text)) cut.push(text.slice(0, 60));
  }
  return cut;`;
