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
 * its edges, its table's right edge, the box that clips them (the scrolling
 * list or the split's pane), whether that box scrolls sideways, the headers
 * shown, and, with the box scrolled to its far right, where the column and the
 * last column stand (the box is scrolled back after).
 */
export const columnFit = (scope, header) => `
  const root = ${scope};
  const visible = (h) => h.getClientRects().length > 0;
  const th = [...(root?.querySelectorAll('thead th') ?? [])].find((h) => visible(h) && h.textContent.trim() === ${JSON.stringify(header)});
  if (!th) return null;
  const r = th.getBoundingClientRect();
  // The nearest box that clips it: a scrolling list or the split's pane.
  let pane = th.parentElement;
  while (pane && pane !== root && getComputedStyle(pane).overflowX === 'visible') pane = pane.parentElement;
  const box = pane ?? root;
  const p = box.getBoundingClientRect();
  const table = th.closest('table');
  const heads = [...table.querySelectorAll('thead th')].filter(visible);
  const scrolls = box.scrollWidth > box.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(box).overflowX);
  const back = box.scrollLeft;
  box.scrollLeft = box.scrollWidth;
  const far = th.getBoundingClientRect();
  const last = heads.at(-1).getBoundingClientRect();
  const farRight = { left: Math.round(far.left), right: Math.round(far.right), lastRight: Math.round(last.right) };
  box.scrollLeft = back;
  return {
    width: Math.round(r.width), right: Math.round(r.right), tableRight: Math.round(table.getBoundingClientRect().right),
    paneLeft: Math.round(p.left), paneRight: Math.round(Math.min(p.right, p.left + box.clientWidth)),
    headers: heads.map((h) => h.textContent.trim()), scrolls, farRight,
  };`;

/**
 * What is wrong with a list's columns beside an open panel (a `columnFit`
 * answer): the identifying column narrower than `min` or cut at the pane's
 * edge, a column of `columns` missing, or columns past the edge that neither
 * a sideways scroll reaches nor leave the identifying column in view there.
 */
export function columnProblems(fit, header, { min, columns = [] }) {
  const problems = [];
  if (fit.width < min) problems.push(`"${header}" is ${fit.width} px wide`);
  if (fit.right > fit.paneRight + 1) problems.push(`"${header}" ends at ${fit.right}, behind its pane's edge at ${fit.paneRight}`);
  for (const c of columns) if (!fit.headers.includes(c)) problems.push(`no "${c}" column (shown: ${fit.headers.join(", ")})`);
  if (fit.tableRight > fit.paneRight + 1) {
    if (!fit.scrolls) problems.push(`the list's columns run on to ${fit.tableRight}, behind its pane's edge at ${fit.paneRight}, with no sideways scroll`);
    else {
      const { left, right, lastRight } = fit.farRight;
      if (left < fit.paneLeft - 1 || right > fit.paneRight + 1) problems.push(`scrolled to the far right, "${header}" stands at ${left}–${right}, out of its pane ${fit.paneLeft}–${fit.paneRight}`);
      if (lastRight > fit.paneRight + 1) problems.push(`scrolled to the far right, the last column still ends at ${lastRight}, past ${fit.paneRight}`);
    }
  }
  return problems;
}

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

/**
 * Boxes wider than the pane they stand in (a split's pane, a dialog, else the
 * view), and boxes whose own text runs out of them uncut, in the scope. A
 * run of text inside a line cut with an ellipsis is left to that line. A
 * table may be wider than its pane when a box around it scrolls sideways; its
 * cells may not. Returns [{ what, text, width, pane }] for each, at most `max`.
 */
export const widerThanPane = (scope, max = 20) => `
  const root = ${scope};
  const isVisible = ${visible};
  const structure = new Set(['TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'COLGROUP', 'COL']);
  const paneOf = (el) => {
    for (let p = el.parentElement; p && p !== root; p = p.parentElement) {
      if (p.matches('[role=dialog]')) return p;
      if (p.parentElement && [...p.parentElement.children].some((c) => c.getAttribute('role') === 'separator')) return p;
    }
    return root;
  };
  // A text box that cuts its line with an ellipsis (a title whose words are in a bold run inside it).
  const cutBy = (el, pane) => {
    for (let p = el.parentElement; p && p !== pane; p = p.parentElement) {
      const style = getComputedStyle(p);
      if (style.overflowX !== 'visible' && style.textOverflow === 'ellipsis') return true;
    }
    return false;
  };
  const describe = (el) => el.tagName.toLowerCase() + (el.getAttribute('aria-label') ? '[' + el.getAttribute('aria-label').slice(0, 30) + ']' : '') + (el.className && typeof el.className === 'string' ? '.' + el.className.split(' ').slice(0, 3).join('.') : '');
  const found = [];
  for (const el of root?.querySelectorAll('*') ?? []) {
    if (found.length >= ${max}) break;
    if (structure.has(el.tagName) || el.closest('svg, .react-flow, [data-virtual-scroll] > div:not([data-virtual-scroll] > div *)') === el || el.closest('svg, .react-flow__renderer')) continue;
    if (!isVisible(el)) continue;
    const pane = paneOf(el);
    // Inside a text box that cuts it (whose own width is checked), it shows no wider than that box.
    if (cutBy(el, pane)) continue;
    const pw = pane.getBoundingClientRect().width;
    const w = el.getBoundingClientRect().width;
    const text = (el.textContent ?? '').trim().slice(0, 40);
    if (w > pw + 1) { found.push({ what: describe(el), text, width: Math.round(w), pane: Math.round(pw) }); continue; }
    const style = getComputedStyle(el);
    const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (ownText && style.overflowX === 'visible' && style.display !== 'inline' && el.scrollWidth > el.clientWidth + 1)
      found.push({ what: describe(el) + ' (text spills ' + (el.scrollWidth - el.clientWidth) + ' px)', text, width: Math.round(w), pane: Math.round(pw) });
  }
  return found;`;

/**
 * The controls in the scope (buttons, links) that cannot be brought into the
 * window: each is scrolled to the middle of every box around it, and must
 * then lie inside the window with a point of it that a press reaches (its
 * middle, or a point near its top or start: an overlay scroll bar takes a
 * box's edges), and only by scrolling boxes the operator can scroll. Returns
 * [{ text, top, bottom, over }] for each that cannot.
 */
export const unreachableControls = (scope) => `
  const root = ${scope};
  const out = [];
  for (const el of root?.querySelectorAll('button, a[href], input[type=submit]') ?? []) {
    if (el.getClientRects().length === 0 || el.closest('[aria-hidden=true]')) continue;
    const around = [];
    for (let p = el.parentElement; p; p = p.parentElement) around.push([p, p.scrollTop, p.scrollLeft]);
    el.scrollIntoView({ block: 'center', inline: 'center' });
    // A script may scroll a box that cuts its overflow; the operator cannot.
    const scrolls = (p, axis) => p === document.scrollingElement || ['auto', 'scroll'].includes(getComputedStyle(p)[axis]);
    const cut = around.find(([p, top, left]) => (p.scrollTop !== top && !scrolls(p, 'overflowY')) || (p.scrollLeft !== left && !scrolls(p, 'overflowX')));
    if (cut) {
      const [p, top, left] = cut;
      p.scrollTop = top;
      p.scrollLeft = left;
      out.push({ text: (el.getAttribute('aria-label') || el.textContent).trim().slice(0, 40), top: null, bottom: null, over: 'cut off by ' + p.tagName.toLowerCase() + '.' + String(p.className).split(' ').slice(0, 3).join('.') });
      continue;
    }
    const r = el.getBoundingClientRect();
    const inside = r.top >= -1 && r.bottom <= innerHeight + 1 && r.left >= -1 && r.right <= innerWidth + 1;
    const xs = [r.left + r.width / 2, r.left + Math.min(3, r.width / 2)], ys = [r.top + r.height / 2, r.top + Math.min(3, r.height / 2)];
    const hits = xs.flatMap((x) => ys.map((y) => document.elementFromPoint(x, y)));
    if (inside && hits.some((hit) => hit && (hit === el || el.contains(hit)))) continue;
    const over = hits[0];
    out.push({ text: (el.getAttribute('aria-label') || el.textContent).trim().slice(0, 40), top: Math.round(r.top), bottom: Math.round(r.bottom), over: over ? over.tagName.toLowerCase() + '.' + String(over.className).split(' ').slice(0, 3).join('.') : null });
  }
  return out;`;
