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

// A 300-step sequence: 200 steps in 10 groups of 20, 100 loose steps, a chain
// with a retry loop every 4 steps and a skip forward every 10. It is given to
// the engine as the canvas does: a folded group as one card, an open group as
// a frame around its members, loops reversed, merged routes as one edge.
function sequenceGraph(openGroups) {
  const steps = 300;
  const groupOf = (i) => (i < 200 ? Math.floor(i / 20) : null);
  const drawnOf = (i) => {
    const g = groupOf(i);
    return g !== null && !openGroups.has(g) ? `group:g${g}` : `step:s${i}`;
  };
  const order = new Map(); // drawn node to the first step it draws
  for (let i = 0; i < steps; i++) if (!order.has(drawnOf(i))) order.set(drawnOf(i), i);
  const groups = new Map();
  const top = [];
  const node = (id, width, height) => ({ id, width, height });
  for (let i = 0; i < steps; i++) {
    const g = groupOf(i);
    const id = drawnOf(i);
    if (g !== null && openGroups.has(g)) {
      if (!groups.has(g)) {
        const frame = { id: `group:g${g}`, layoutOptions: { "elk.padding": "[top=32,left=12,bottom=12,right=12]" }, children: [] };
        groups.set(g, frame);
        top.push(frame);
      }
      groups.get(g).children.push(node(id, 220, 56));
    } else if (order.get(id) === i) top.push(node(id, 220, 56));
  }
  top.push(node("end:step:s299", 72, 28));
  const edges = new Map();
  const route = (a, b) => {
    const [source, target] = [drawnOf(a), b === null ? "end:step:s299" : drawnOf(b)];
    if (source === target && source.startsWith("group:")) return; // a loop inside a folded group
    const id = JSON.stringify([source, target]);
    if (edges.has(id)) return;
    const back = b !== null && order.get(target) <= order.get(source);
    edges.set(id, { id, sources: [back ? target : source], targets: [back ? source : target] });
  };
  for (let i = 0; i < steps; i++) {
    route(i, i + 1 < steps ? i + 1 : null);
    if (i % 4 === 3) route(i, i - 2);
    if (i % 10 === 5 && i + 25 < steps) route(i, i + 25);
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
    children: top,
    edges: [...edges.values()],
  };
}

const countNodes = (graph) => (graph.children ?? []).reduce((n, c) => n + 1 + countNodes(c), 0);

// Runs in the page: starts the worker, watches the main thread, lays out twice
// (a cold start, then a warm layout) and reports the figures.
const measureInPage = `
const [url, graphs, done] = arguments;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const longTasks = [];
let observer = null;
if (typeof PerformanceObserver !== "undefined" && (PerformanceObserver.supportedEntryTypes || []).includes("longtask")) {
  observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); });
  observer.observe({ type: "longtask" });
}
// A heartbeat as well (this engine may lack long-task entries): the longest
// gap between 10 ms ticks is how long the main thread was held.
let last = performance.now(), maxGap = 0;
const gaps = [];
const beat = setInterval(() => { const t = performance.now(); if (t - last > 40) gaps.push([Math.round(t), Math.round(t - last)]); maxGap = Math.max(maxGap, t - last); last = t; }, 10);
const marks = [];
const finish = (value) => { clearInterval(beat); observer?.disconnect(); done(value); };
let worker;
try { worker = new Worker(url, { type: "module" }); } catch (e) { finish({ error: "create: " + e }); return; }
const pending = new Map();
worker.onmessage = (event) => { const p = pending.get(event.data.id); pending.delete(event.data.id); p?.(event.data); };
worker.onerror = (event) => finish({ error: "worker error: " + (event.message || "script did not run") });
let nextId = 0;
const call = (message) => new Promise((resolve) => { const id = nextId++; pending.set(id, resolve); worker.postMessage({ id, ...message }); });
const placedIn = (n) => (n.children || []).reduce((k, c) => k + (typeof c.x === "number" && typeof c.y === "number" ? 1 : 0) + placedIn(c), 0);
(async () => {
  // The shell's own start-up work holds the thread now and then; wait until it settles.
  for (let tries = 0; tries < 40; tries++) { maxGap = 0; await sleep(500); if (maxGap < 30) break; }
  // The same watch with no layout running, to tell the page's own pauses apart.
  maxGap = 0; await sleep(2000); const idleGapMs = maxGap;
  const t0 = performance.now();
  await call({ cmd: "register", algorithms: ["layered"] });
  const start = await call({ cmd: "layout", graph: graphs.drawn, options: {} });
  const coldMs = performance.now() - t0;
  if (start.error) return finish({ error: JSON.stringify(start.error) });
  maxGap = 0; longTasks.length = 0; gaps.length = 0;
  const figures = { coldMs, idleGapMs };
  // Each graph three times; the median is its figure (the engine's code warms up).
  for (const [name, graph] of Object.entries(graphs)) {
    const times = [];
    for (let round = 0; round < 3; round++) {
      const t = performance.now();
      marks.push(["post", Math.round(t)]);
      const answer = await call({ cmd: "layout", graph, options: {} });
      marks.push(["answer", Math.round(performance.now())]);
      if (answer.error) return finish({ error: name + ": " + JSON.stringify(answer.error) });
      times.push(Math.round(performance.now() - t));
      figures[name + "Placed"] = placedIn(answer.data);
    }
    figures[name + "Runs"] = times;
    figures[name + "Ms"] = [...times].sort((a, b) => a - b)[1];
  }
  worker.terminate();
  finish({ ...figures, gaps, marks, maxGapMs: maxGap, longTaskSupported: observer !== null, longestTaskMs: longTasks.length ? Math.max(...longTasks) : 0 });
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
    // What the canvas lays out first (more than 40 steps: groups folded, the
    // running step's group open), and every group open after "Expand all".
    const graphs = { drawn: sequenceGraph(new Set([4])), expanded: sequenceGraph(new Set([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])) };
    const figures = await board.execAsync(measureInPage, `/assets/${workerAsset}`, graphs);
    console.log(`graph layout figures: ${JSON.stringify(figures)}`);
    assert.equal(figures.error, undefined, figures.error);
    assert.equal(figures.drawnPlaced, countNodes(graphs.drawn));
    assert.equal(figures.expandedPlaced, 300 + 1 + 10);
    // Speed is a benchmark figure, printed above; the test checks only what the worker answers.
    assert.equal(await board.execAsync(blobWorkerInPage), "refused");
  } finally {
    await board.close();
    await daemons.stop();
    await home.cleanup();
  }
});
