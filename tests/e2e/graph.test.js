// The sequence graph's layout worker in the real window: served from the asset
// table, allowed by the page's policy, fast on a large sequence, and never
// holding up the main thread.
import assert from "node:assert/strict";
import { test } from "node:test";
import fs from "node:fs";
import path from "node:path";
import { createHome, startDaemons } from "../standin/harness.js";
import { launchBoard, makeUserDirs, repoRoot } from "./lib/board.js";

const distAssets = path.join(repoRoot, "apps/board/dist/assets");
const workerAsset = fs.existsSync(distAssets) ? fs.readdirSync(distAssets).find((f) => /^layout\.worker-.*\.js$/.test(f)) : undefined;

// 300 steps in 10 groups: a chain with a retry loop in every group, a loop back
// to the start of each group, and a few routes across groups, given to the
// engine as the canvas does (groups as compound nodes, loops reversed).
function largeSequenceGraph() {
  const groups = 10;
  const perGroup = 30;
  const children = [];
  const edges = [];
  const step = (g, i) => `step:g${g}s${i}`;
  for (let g = 0; g < groups; g++) {
    const members = [];
    for (let i = 0; i < perGroup; i++) members.push({ id: step(g, i), width: 220, height: 56 });
    members.push({ id: `end:${step(g, perGroup - 1)}`, width: 72, height: 28 });
    children.push({ id: `group:g${g}`, layoutOptions: { "elk.padding": "[top=32,left=12,bottom=12,right=12]" }, children: members });
  }
  const edge = (a, b, back = false) =>
    edges.push({ id: JSON.stringify([a, b]), sources: [back ? b : a], targets: [back ? a : b] });
  for (let g = 0; g < groups; g++) {
    for (let i = 0; i + 1 < perGroup; i++) edge(step(g, i), step(g, i + 1));
    for (let i = 3; i < perGroup; i += 4) edge(step(g, i), step(g, i - 2), true);
    edge(step(g, perGroup - 1), step(g, 0), true);
    edge(step(g, perGroup - 1), `end:${step(g, perGroup - 1)}`);
    if (g + 1 < groups) edge(step(g, perGroup - 1), step(g + 1, 0));
    if (g + 2 < groups) edge(step(g, 10), step(g + 2, 5));
  }
  return {
    id: "root",
    layoutOptions: {
      "elk.algorithm": "layered",
      "elk.direction": "DOWN",
      "elk.layered.considerModelOrder.strategy": "NODES_AND_EDGES",
      "elk.spacing.nodeNode": "32",
      "elk.layered.spacing.nodeNodeBetweenLayers": "48",
      "elk.hierarchyHandling": "INCLUDE_CHILDREN",
    },
    children,
    edges,
  };
}

// Runs in the page: starts the worker, watches the main thread, lays out twice
// (a cold start, then a warm layout) and reports the figures.
const measureInPage = `
const [url, graph, done] = arguments;
const longTasks = [];
let observer = null;
if (typeof PerformanceObserver !== "undefined" && (PerformanceObserver.supportedEntryTypes || []).includes("longtask")) {
  observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); });
  observer.observe({ type: "longtask" });
}
// A heartbeat as well: the longest gap between 10 ms ticks is how long the main thread was held.
let last = performance.now(), maxGap = 0;
const beat = setInterval(() => { const t = performance.now(); maxGap = Math.max(maxGap, t - last); last = t; }, 10);
const finish = (value) => { clearInterval(beat); observer?.disconnect(); done(value); };
let worker;
try { worker = new Worker(url, { type: "module" }); } catch (e) { finish({ error: "create: " + e }); return; }
const pending = new Map();
worker.onmessage = (event) => { const p = pending.get(event.data.id); pending.delete(event.data.id); p?.(event.data); };
worker.onerror = (event) => finish({ error: "worker error: " + (event.message || "script did not run") });
let nextId = 0;
const call = (message) => new Promise((resolve) => { const id = nextId++; pending.set(id, resolve); worker.postMessage({ id, ...message }); });
(async () => {
  const t0 = performance.now();
  await call({ cmd: "register", algorithms: ["layered"] });
  const cold = await call({ cmd: "layout", graph, options: {} });
  const t1 = performance.now();
  const warm = await call({ cmd: "layout", graph, options: {} });
  const t2 = performance.now();
  worker.terminate();
  if (cold.error || warm.error) return finish({ error: JSON.stringify(cold.error || warm.error) });
  const placed = [];
  const walk = (n) => { for (const c of n.children || []) { if (typeof c.x === "number" && typeof c.y === "number") placed.push(c.id); walk(c); } };
  walk(warm.data);
  finish({
    coldMs: t1 - t0,
    warmMs: t2 - t1,
    placed: placed.length,
    maxGapMs: maxGap,
    longTaskSupported: observer !== null,
    longestTaskMs: longTasks.length ? Math.max(...longTasks) : 0,
  });
})();
`;

// A worker from a blob: URL must be refused by the page's policy.
const blobWorkerInPage = `
const done = arguments[arguments.length - 1];
try {
  const url = URL.createObjectURL(new Blob(["postMessage('ran')"], { type: "text/javascript" }));
  const w = new Worker(url);
  const timer = setTimeout(() => done("silent"), 3000);
  w.onmessage = () => { clearTimeout(timer); done("ran"); };
  w.onerror = () => { clearTimeout(timer); done("refused"); };
} catch (e) { done("refused"); }
`;

test("the layout worker lays out a 300-step sequence off the main thread", { skip: workerAsset ? false : "no layout worker in dist: nothing imports the graph canvas yet" }, async () => {
  const home = await createHome({ seed: true });
  const daemons = await startDaemons(home);
  const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
  try {
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
    const graph = largeSequenceGraph();
    const figures = await board.execAsync(measureInPage, `/assets/${workerAsset}`, graph);
    console.log(`graph layout figures: ${JSON.stringify(figures)}`);
    assert.equal(figures.error, undefined, figures.error);
    assert.equal(figures.placed, 310 + 10); // 300 steps, 10 ends, 10 groups
    assert.ok(figures.warmMs <= 1000, `layout took ${figures.warmMs} ms`);
    assert.ok(figures.maxGapMs <= 50, `the main thread was held ${figures.maxGapMs} ms`);
    assert.ok(figures.longestTaskMs <= 50, `a long task of ${figures.longestTaskMs} ms`);

    assert.equal(await board.execAsync(blobWorkerInPage), "refused");
  } finally {
    await board.close();
    await daemons.stop();
    await home.cleanup();
  }
});
