// Each list view with 10,000 entries in the real window against the stand-in
// (which answers every row whatever page is asked): the time from the answer
// that brings the rows to the first row on screen, the longest time the page
// did not answer (the longest gap between two animation frames while the view
// loaded and settled), and the rise of the web process's resident memory.
// Medians of BENCH_RUNS runs (default 3); aims 1 s, 200 ms and 200 MiB.
import { setTimeout as sleep } from "node:timers/promises";
import { createHome, startDaemons } from "../tests/standin/harness.js";
import { seedManyJobs } from "../tests/standin/lib/world/consoles.js";
import { addManyRuns } from "../tests/standin/lib/world/sequence-runs.js";
import { launchBoard, makeUserDirs } from "../tests/e2e/lib/board.js";
import { treeRss } from "../tests/e2e/lib/liveness.js";

const runs = Number(process.env.BENCH_RUNS ?? 3);
const count = Number(process.env.BENCH_LIST_ENTRIES ?? 10_000);
const settleMs = Number(process.env.BENCH_SETTLE_MS ?? 4000);
const only = process.env.BENCH_LISTS?.split(",");
process.env.ORLIM_STANDIN_WHOLE_LISTS = "1";

const pad = (i) => String(i).padStart(12, "0");
const iso = (i) => new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString();
const contextOf = (s) => s.contexts[0]?.tenantId ?? null;

function seedIdeas(s, n) {
  for (let i = 0; i < n; i++)
    s.ideas.push({
      id: `1e000000-0000-4000-8000-${pad(i)}`, prompt: `Bench idea ${i}: make the list of ideas stay quick at any length.`, kind: "feature",
      scope: "global", projectId: null, contextId: contextOf(s), files: [], impact: (i % 10) / 10, effort: ((i * 7) % 10) / 10,
      impactSource: "operator", effortSource: "operator", status: "open", mergedInto: null, pinned: false, createdAt: iso(i),
      occurrences: 1, triageState: null, triageNote: null, cullNote: null, originId: null, originKind: null, origin: null,
    });
}

const cases = [
  // Jobs come from the dispatch daemon over HTTP; the others from a program run, whose end the stand-in records.
  // The daemon's whole list is one JSON answer, held to the 4 MiB limit: the stand-in's
  // jobs take about 690 bytes each, so 5,000 of them come in one answer.
  {
    name: "jobs",
    view: "Dispatch",
    count: Math.min(count, 5000),
    row: "[data-testid=dispatch-view] tbody tr[data-job-id]",
    seed: (s, n) => seedManyJobs(s, n, Date.now(), contextOf(s)),
  },
  {
    name: "runs",
    view: "Sequence",
    row: "[data-testid=sequence-view] tbody tr[data-run-id]",
    list: (c) => c.app === "sequence" && c.args[0] === "runs" && !c.args.includes("--summary"),
    seed: (s) => addManyRuns(s, count),
  },
  {
    // The program's report comes through its --out file, which the board reads up to
    // 4 MiB: 10,000 of these ideas make 5.0 MiB, so 7,500 come in one report.
    name: "ideas",
    view: "Ideas",
    count: Math.min(count, 7500),
    row: "[data-testid=ideas-view] [data-testid=idea-row]",
    list: (c) => c.app === "ideas" && c.args[0] === "list",
    seed: (s, n) => seedIdeas(s, n),
  },
  {
    // A grouping mode: every idea in one category, which the page draws once the
    // category report lands and the category is chosen (by the page itself, so
    // the driver's polling does not count). The list holds as many as the ideas case.
    name: "ideas category",
    view: "Ideas",
    count: Math.min(count, 7500),
    row: "[data-testid=ideas-view] [data-testid=group-idea]",
    list: (c) => c.app === "ideas" && c.args[0] === "categories",
    ready: "[data-testid=ideas-view] [data-testid=idea-row]",
    enter: `
      new MutationObserver((_, observer) => {
        const card = document.querySelector('[data-testid=ideas-view] section[aria-label="Ideas by category"] .grid button[aria-pressed]');
        if (card) { observer.disconnect(); card.click(); }
      }).observe(document.body, { childList: true, subtree: true });
      [...document.querySelectorAll('[data-testid=ideas-view] button')].find((b) => b.textContent.trim() === "Category").click();
      return true;`,
    seed: (s, n) => seedIdeas(s, n),
  },
  {
    name: "library documents",
    view: "Library",
    row: "[data-testid=library-view] [data-document-id]",
    list: (c) => c.app === "library" && c.args[0] === "list",
    seed: (s) => {
      for (let i = 0; i < count; i++)
        s.library.push({
          id: `f9000000-0000-4000-8000-${pad(i)}`, title: `Bench document ${i}`, category: "note", format: "markdown", scope: "global",
          projectId: null, tags: ["bench"], sourcePath: null, body: `Body of document ${i}.`, createdAt: iso(i), updatedAt: iso(i), contextId: contextOf(s),
        });
    },
  },
  {
    name: "memories",
    view: "Memory",
    row: "[data-testid=memory-view] tbody tr[data-memory-id]",
    list: (c) => c.app === "memory" && c.args[0] === "queue",
    seed: (s) => {
      for (let i = 0; i < count; i++)
        s.memories.push({
          id: `e9000000-0000-4000-8000-${pad(i)}`, content: `Bench memory ${i}: the queue stays quick at any length.`, sourceType: "note",
          status: "pending", scope: "global", projectId: null, tags: ["kind:fact"], importance: 0.5, decayExempt: false, outcomeCount: 0,
          stale: null, deletedAt: null, createdAt: iso(i), contextId: contextOf(s),
        });
    },
  },
];

// Records when each daemon answer reached the page (the shell's bridge is frozen,
// so program answers are timed by the stand-in's record of each run), every
// animation frame, and the first row, from the moment the view is asked for.
const probe = `
  const marks = (window.__listBench = { answers: [], frames: [], firstRow: null, origin: performance.timeOrigin });
  if (!window.__benchFetch) {
    const fetchOriginal = window.fetch.bind(window);
    window.__benchFetch = true;
    window.fetch = (...args) => fetchOriginal(...args).then((r) => { window.__listBench?.answers.push(performance.now()); return r; });
  }
  const frame = (t) => { marks.frames.push(t); if (window.__listBench === marks) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  new MutationObserver((_, observer) => {
    if (marks.firstRow === null && document.querySelector(arguments[0])) { marks.firstRow = performance.now(); observer.disconnect(); }
  }).observe(document.body, { childList: true, subtree: true });
  return true;`;

async function measure(c) {
  const home = await createHome({ seed: true });
  home.mutateState((s) => {
    c.seed(s, c.count ?? count);
  });
  const daemons = await startDaemons(home);
  const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env, ORLIM_STANDIN_WHOLE_LISTS: "1" } });
  try {
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 60000, message: "the main shell" });
    await board.exec(`document.querySelectorAll('nav button[aria-expanded="false"]').forEach((b) => b.click())`);
    await sleep(1500);
    const open = () => board.exec(`document.querySelector('nav li button[aria-label="${c.view}"]').click()`);
    // A case that starts inside a view opens it first and measures from there.
    if (c.enter) {
      await open();
      await board.waitFor(`return !!document.querySelector(${JSON.stringify(c.ready)})`, { timeout: 120_000, message: `${c.view}'s list` });
      await sleep(1500);
    }
    const before = treeRss(board.driverPid).web;
    await board.exec(probe, c.row);
    await (c.enter ? board.exec(c.enter) : open());
    let peak = before;
    const deadline = Date.now() + 120_000;
    for (;;) {
      peak = Math.max(peak, treeRss(board.driverPid).web);
      const shown = await board.exec("return window.__listBench.firstRow !== null").catch(() => false);
      if (shown) break;
      // A refused list never brings rows: say so now rather than at the deadline.
      const failure = await board.exec("return document.querySelector(arguments[0])?.textContent ?? null", `${c.row.split(" ")[0]} [role=alert]`).catch(() => null);
      if (failure) throw new Error(`${c.name}: the view shows a failure instead of rows: ${failure}`);
      if (Date.now() > deadline) {
        const shownText = await board.exec("return document.querySelector('main')?.innerText.slice(0, 400) ?? ''").catch(() => "(no answer)");
        throw new Error(`${c.name}: no row within 120 s; the view shows: ${shownText}`);
      }
      await sleep(200);
    }
    const settleEnd = Date.now() + settleMs;
    while (Date.now() < settleEnd) {
      peak = Math.max(peak, treeRss(board.driverPid).web);
      await sleep(200);
    }
    const marks = await board.exec("const m = window.__listBench; window.__listBench = null; return m;");
    // Wall-clock times on one machine: the page's clock from its origin, the stand-in's from its record.
    const firstRow = marks.origin + marks.firstRow;
    const answers = c.list
      ? home.calls().filter(c.list).map((call) => Date.parse(call.at))
      : marks.answers.map((t) => marks.origin + t);
    const answered = answers.filter((t) => t <= firstRow);
    const answer = answered.length > 0 ? Math.max(...answered) : null;
    let block = 0;
    for (let i = 1; i < marks.frames.length; i++) block = Math.max(block, marks.frames[i] - marks.frames[i - 1]);
    const drawn = await board.exec(`return document.querySelectorAll(${JSON.stringify(c.row)}).length`);
    return { firstRowMs: answer === null ? NaN : firstRow - answer, blockMs: block, riseMiB: peak - before, drawn };
  } finally {
    await board.close();
    await daemons.stop();
    await home.cleanup();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const c of cases) {
  if (only && !only.includes(c.name)) continue;
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await measure(c));
  const key = `${c.name.replaceAll(" ", "_")}_${c.count ?? count}`;
  console.log(`list_${key}_first_rows_ms ${median(results.map((r) => r.firstRowMs)).toFixed(0)} (aim 1000)`);
  console.log(`list_${key}_longest_block_ms ${median(results.map((r) => r.blockMs)).toFixed(0)} (aim 200)`);
  console.log(`list_${key}_web_memory_rise_mib ${median(results.map((r) => r.riseMiB)).toFixed(0)} (aim 200)`);
  console.log(`list_${key}_rows_drawn ${median(results.map((r) => r.drawn))}`);
}
process.exit(0);
