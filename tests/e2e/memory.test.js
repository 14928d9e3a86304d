// The memory view on the real executable against the stand-in.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { columnFit, columnProblems } from "./lib/layout.js";
import { WORLD } from "../standin/harness.js";
import { boardOnNewHome, closeBoardOnHome } from "./lib/standin-board.js";
import { MEMORY } from "../standin/lib/world/memory.js";
import { until } from "../standin/lib/until.js";

const routedPending = "e1000000-0000-4000-8000-000000000003";
const approvedSeed = "e1000000-0000-4000-8000-000000000002";
const view = "document.querySelector('[data-testid=memory-view]')";
const viewText = `(${view}?.textContent ?? '')`;
const row = (id) => `${view}?.querySelector('tr[data-memory-id="${id}"]')`;
const detail = `${view}?.querySelector('[aria-label="Memory detail"]')`;
const clickButton = (label, scope = view) =>
  `[...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === '${label}').click()`;
const toastsText = "return document.body.textContent";

// A board on a seeded home, showing the memory view's review queue as read
// from the personal context. Until the context list is read the view reads
// unscoped; once it lists two contexts the view reads again from "loading",
// so a row shown before that read is not the one to click.
async function memoryViewSession() {
  const session = await boardOnNewHome();
  const { home, board } = session;
  try {
    await board.exec("document.querySelector('button[aria-label=Memory]').click()");
    await until(() => home.calls().some((c) => c.app === "memory" && c.args[0] === "queue" && c.context === WORLD.contexts.personal), "the queue read in the personal context", { timeout: 90000 });
    await board.waitFor(`return !!${row(MEMORY.queued)}`, { timeout: 90000, message: "the review queue" });
  } catch (error) {
    await closeBoardOnHome(session);
    throw error;
  }
  return session;
}

describe("memory view", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    ({ home, daemons, board } = await memoryViewSession());
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("the review queue shows the stand-in's pending memories, the open conflict and the figures", async () => {
    const ids = await board.exec(`return [...${view}.querySelectorAll('tr[data-memory-id]')].map((r) => r.dataset.memoryId)`);
    assert.deepEqual([...ids].sort(), [MEMORY.queued, routedPending].sort());
    assert.ok(await board.exec(`return !!${view}.querySelector('[data-conflict-id="${MEMORY.conflict}"]')`), "the conflict card");
    const text = await board.exec(`return ${viewText}`);
    assert.match(text, /from Atlas team/);
    assert.match(text, /the judge was not confident/);
    assert.match(text, /Judge 9/);
    await board.screenshot("memory-review");
  });

  test("All lists every context's memories and opens one fetched from its store", async () => {
    await board.exec(clickButton("All"));
    await board.waitFor(`return !!${row(approvedSeed)}`, { timeout: 60000, message: "the list" });
    assert.match(await board.exec(`return ${viewText}`), /Showing \d+ of \d+/);
    await board.exec(`${row(approvedSeed)}.click()`);
    await board.waitFor(`return (${detail}?.textContent ?? '').includes('Rate outcome')`, { timeout: 60000, message: "the fetched detail" });
    assert.ok(home.calls().some((c) => c.app === "memory" && c.args[0] === "get" && c.args[1] === approvedSeed));
    await board.screenshot("memory-all");
    await board.exec(clickButton("Review queue"));
    await board.waitFor(`return !!${row(MEMORY.queued)} && !${detail}`, { timeout: 60000, message: "the queue again" });
  });

  test("approving a memory under review reaches the stand-in and leaves the queue", async () => {
    home.clearCalls();
    await board.exec(`${row(MEMORY.queued)}.click()`);
    await board.waitFor(`return [...(${detail}?.querySelectorAll('button') ?? [])].some((b) => b.textContent.trim() === 'Approve')`, {
      timeout: 30000,
      message: "the review actions",
    });
    await board.screenshot("memory-detail");
    await board.exec(clickButton("Approve", detail));
    await board.waitFor(`${toastsText}.includes('Memory approved')`, { timeout: 60000, message: "the approval toast" });
    await board.waitFor(`return !${row(MEMORY.queued)} && !${detail}`, { timeout: 60000, message: "the queue without it" });
    assert.equal(home.readState().memories.find((m) => m.id === MEMORY.queued).status, "approved");
    const call = home.calls().find((c) => c.app === "memory" && c.args[0] === "approve");
    assert.deepEqual(call.args, ["approve", MEMORY.queued]);
    assert.equal(call.context, WORLD.contexts.personal);
  });

  test("rejecting the last queued memory leaves the queue empty", async () => {
    await board.exec(`${row(routedPending)}.click()`);
    await board.waitFor(`return (${detail}?.textContent ?? '').includes('Reject and delete')`, { timeout: 30000, message: "the reject button" });
    await board.exec(clickButton("Reject and delete", detail));
    await board.waitFor(`return ${viewText}.includes('Nothing awaiting review.')`, { timeout: 60000, message: "the empty queue" });
    assert.ok(home.readState().memories.find((m) => m.id === routedPending).deletedAt);
    await board.screenshot("memory-empty");
  });

  test("a memory list with one malformed record shows the others and the count; a failed refresh keeps them with its note", async () => {
    const malformed = "e1000000-0000-4000-8000-0000000000ff";
    home.mutateState((s) => {
      // No source type: not a memory the board can draw.
      s.memories.push({ id: malformed, content: "A record without its source type.", status: "approved", scope: "global", createdAt: new Date().toISOString(), contextId: WORLD.contexts.personal });
    });
    await board.exec(clickButton("All"));
    await board.waitFor(`return !!${row(approvedSeed)} && ${viewText}.includes('1 memory could not be read')`, { timeout: 60000, message: "the list and the count" });
    assert.ok(await board.exec(`return !${row(malformed)}`), "the malformed record is left out");
    await board.screenshot("memory-malformed");

    home.setFault("memory list", { code: 2, stderr: "memory database is locked" });
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return ${viewText}.includes('memory list refresh failed, showing the last good read')`, { timeout: 60000, message: "the refresh note" });
    assert.ok(await board.exec(`return !!${row(approvedSeed)}`), "the rows stay");
    const rect = await board.driver.manage().window().getRect();
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.screenshot("memory-refresh-failed-1280");
    await board.driver.manage().window().setRect({ width: rect.width, height: rect.height });

    home.setFault("memory list", null);
    home.mutateState((s) => {
      s.memories = s.memories.filter((m) => m.id !== malformed);
    });
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return !${viewText}.includes('could not be read') && !${viewText}.includes('refresh failed')`, { timeout: 60000, message: "the notes cleared" });
    await board.exec(clickButton("Review queue"));
    await board.waitFor(`return ${viewText}.includes('Nothing awaiting review.')`, { timeout: 60000, message: "the queue again" });
  });

  test("a failed first read shows the failure in place with a retry", async () => {
    home.setFault("memory list", { code: 2, stderr: "memory database is locked" });
    await board.exec(clickButton("All"));
    await board.waitFor(`return /memory list failed, .*memory database is locked/.test(${viewText})`, { timeout: 60000, message: "the list failure" });
    await board.screenshot("memory-error");
    home.setFault("memory list", null);
    await board.exec(clickButton("Retry"));
    await board.waitFor(`return !!${row(approvedSeed)}`, { timeout: 60000, message: "the list back" });
    await board.exec(clickButton("Review queue"));
    await board.waitFor(`return ${viewText}.includes('Nothing awaiting review.')`, { timeout: 60000, message: "the queue back" });
  });

  test("shown and idle, the view starts no memory program", async () => {
    home.clearCalls();
    await new Promise((resolve) => setTimeout(resolve, 20000));
    assert.deepEqual(home.calls().filter((c) => c.app === "memory"), []);
  });

  test("axe-core finds nothing serious in the review queue", async () => {
    home.mutateState((s) => {
      s.memories.find((m) => m.id === MEMORY.queued).status = "pending";
    });
    await board.exec(clickButton("Refresh"));
    await board.waitFor(`return !!${row(MEMORY.queued)}`, { timeout: 60000, message: "the queue with a memory" });
    assert.deepEqual(await seriousFindings(board, "[data-testid=memory-view]"), []);
  });
});

// Beside an open detail the list fits its pane, as the other lists do, at both
// window sizes. Its own session: the resizes and the opened review detail leave
// the view in a state the tests above do not start from.
describe("memory list beside its detail", () => {
  let home;
  let daemons;
  let board;

  before(async () => {
    ({ home, daemons, board } = await memoryViewSession());
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  // Beside an open detail every column of the list is in its pane or reached
  // by a sideways scroll that keeps Content in view, and the Status badges,
  // scrolled to, show whole.
  const badgesCut = `
    const table = ${view}.querySelector('table');
    let pane = table.parentElement;
    while (getComputedStyle(pane).overflowX === 'visible') pane = pane.parentElement;
    const edge = pane.getBoundingClientRect().left + pane.clientWidth;
    const back = pane.scrollLeft;
    pane.scrollLeft = pane.scrollWidth;
    const cells = [...table.querySelectorAll('tbody tr')].map((tr) => tr.children[[...table.querySelectorAll('thead th')].findIndex((th) => th.textContent.trim() === 'Status')]);
    const cut = cells.flatMap((td) => [...td.querySelectorAll('span')].filter((b) => b.getBoundingClientRect().right > edge + 1 || b.scrollWidth > b.clientWidth + 1).map((b) => b.textContent));
    pane.scrollLeft = back;
    return cut;`;

  let shown;
  for (const size of [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }])
    test(`at ${size.width}×${size.height} the list fits beside the detail`, async () => {
      shown = await board.driver.manage().window().getRect();
      await board.driver.manage().window().setRect(size);
      await board.exec(`${row(MEMORY.queued)}.click()`);
      await board.waitFor(`return !!${detail}`, { timeout: 30000, message: "the detail" });
      await board.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));");
      await board.screenshot(`memory-detail-${size.width}x${size.height}`);
      const fit = await board.exec(columnFit(view, "Content"));
      assert.ok(fit, "a Content column beside the detail");
      assert.deepEqual(columnProblems(fit, "Content", { min: 150 }), []);
      assert.deepEqual(await board.exec(badgesCut), [], "Status badges cut at the pane's edge");
      await board.exec(`${detail}.querySelector('[aria-label^="Close"]').click()`);
      await board.waitFor(`return !${detail}`, { message: "the detail closed" });
      await board.driver.manage().window().setRect(shown);
    });

  test("an open detail survives a switch to another view and back; the queue is read again under it", async () => {
    await board.exec(`${row(MEMORY.queued)}.click()`);
    await board.waitFor(`return !!${detail}`, { timeout: 30000, message: "the detail" });
    home.clearCalls();
    await board.exec("document.querySelector('button[aria-label=Dispatch]').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=dispatch-view]')?.offsetParent", { timeout: 60000, message: "the dispatch view" });
    await board.exec("document.querySelector('button[aria-label=Memory]').click()");
    await board.waitFor(`return !!${view}?.offsetParent`, { timeout: 60000, message: "the memory view again" });
    await until(() => home.calls().some((c) => c.app === "memory" && c.args[0] === "queue"), "the queue read again", { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok(await board.exec(`return !!${detail}`), "the detail is still open");
    await board.exec(`${detail}.querySelector('[aria-label^="Close"]').click()`);
  });

  test("Load more adds the next page under the open detail, a failed one shows its failure in the list's place, and the pages survive a switch to another view and back", async () => {
    // Older than every seeded memory, so the personal store's second page holds them.
    const paged = Array.from({ length: 240 }, (_, i) => `e3000000-0000-4000-8000-${String(i).padStart(12, "0")}`);
    const monthAgo = Date.now() - 30 * 86400000;
    home.mutateState((s) => {
      for (const [i, id] of paged.entries())
        s.memories.push({
          id, content: `Paged memory ${i}.`, sourceType: "note", status: "approved", scope: "global", projectId: null, tags: [], importance: 0.5, decayExempt: false,
          outcomeCount: 0, stale: null, deletedAt: null, createdAt: new Date(monthAgo - i * 60000).toISOString(), contextId: WORLD.contexts.personal,
        });
    });
    const showing = `return /Showing (\\d+) of (\\d+)/.exec(${viewText})?.slice(1).map(Number) ?? null`;
    const loadMore = `[...${view}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Load 200 more')`;
    await board.exec(clickButton("All"));
    await board.waitFor(`return !!${row(approvedSeed)} && !!${loadMore}`, { timeout: 60000, message: "the first page and Load more" });
    const [first, total] = await board.exec(showing);
    assert.ok(first < total, `${first} of ${total} shown`);
    await board.exec(`${row(approvedSeed)}.click()`);
    await board.waitFor(`return (${detail}?.textContent ?? '').includes('Rate outcome')`, { timeout: 60000, message: "the detail" });

    home.setFault("memory list", { code: 2, stderr: "memory database is locked" });
    await board.exec(`${loadMore}.click()`);
    await board.waitFor(`return /memory list failed, .*memory database is locked/.test(${viewText})`, { timeout: 60000, message: "the failed page" });
    assert.ok(await board.exec(`return !!${detail}`), "the detail stays open beside the failure");
    await board.screenshot("memory-load-more-failed");

    home.setFault("memory list", null);
    home.clearCalls();
    await board.exec(clickButton("Retry"));
    await board.waitFor(`const s = (${showing.slice("return ".length)}); return s !== null && s[0] === s[1]`, { timeout: 60000, message: "every memory shown" });
    const page = home.calls().filter((c) => c.app === "memory" && c.args[0] === "list");
    assert.ok(page.length > 0 && page.every((c) => c.args.includes("--offset") || c.context !== WORLD.contexts.personal), "the page is read at the shown offset");
    assert.ok(await board.exec(`return (${detail}?.textContent ?? '').includes('Rate outcome')`), "the detail is still open");

    home.clearCalls();
    await board.exec("document.querySelector('button[aria-label=Dispatch]').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=dispatch-view]')?.offsetParent", { timeout: 60000, message: "the dispatch view" });
    await board.exec("document.querySelector('button[aria-label=Memory]').click()");
    await until(() => home.calls().some((c) => c.app === "memory" && c.args[0] === "list" && c.args.includes("400")), "the two pages read again", { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1000));
    const [after, totalAfter] = await board.exec(showing);
    assert.equal(after, totalAfter, "both pages still shown");
    assert.ok(await board.exec(`return !!${detail}`), "the detail survives the switch");

    await board.exec(`${detail}.querySelector('[aria-label^="Close"]').click()`);
    home.mutateState((s) => {
      s.memories = s.memories.filter((m) => !paged.includes(m.id));
    });
    await board.exec(clickButton("Review queue"));
  });
});
