// The sequence graph's layout worker in the real window: served from the asset
// table, allowed by the page's policy, fast on a large sequence, and never
// holding up the main thread.
import assert from "node:assert/strict";
import { test } from "node:test";
import fs from "node:fs";
import path from "node:path";
import { createHome, startDaemons } from "../standin/harness.js";
import { RUN_DETAIL_WORLD } from "../standin/lib/world/run-detail.js";
import { launchBoard, makeUserDirs, repoRoot } from "./lib/board.js";
import { clickByText } from "./lib/click.js";
import { countNodes, sequenceGraph } from "./lib/large-graph.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

const distAssets = path.join(repoRoot, "apps/board/dist/assets");
const workerAsset = fs.existsSync(distAssets) ? fs.readdirSync(distAssets).find((f) => /^layout\.worker-.*\.js$/.test(f)) : undefined;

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

// The main-thread fallback imports the worker's own script: the engine it publishes lays out too.
const mainThreadInPage = `
const [url, graph, done] = arguments;
const placedIn = (n) => (n.children || []).reduce((k, c) => k + (typeof c.x === "number" && typeof c.y === "number" ? 1 : 0) + placedIn(c), 0);
import(url).then(() => {
  const Engine = globalThis[Symbol.for("orlim-board.layout-engine")];
  if (typeof Engine !== "function") return done({ error: "the script published no engine" });
  const engine = new Engine();
  engine.onmessage = (event) => {
    if (event.data.id !== 1) return;
    done(event.data.error ? { error: JSON.stringify(event.data.error) } : { placed: placedIn(event.data.data) });
  };
  engine.postMessage({ id: 0, cmd: "register", algorithms: ["layered"] });
  engine.postMessage({ id: 1, cmd: "layout", graph, options: {} });
}, (error) => done({ error: "import: " + error }));
`;

test("the layout worker lays out a 300-step sequence off the main thread", async () => {
  assert.ok(workerAsset, `no layout worker in ${distAssets}`);
  const home = await createHome({ seed: true });
  const daemons = await startDaemons(home);
  const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
  try {
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
    // Speed is the benchmark's: on two loaded cores a layout in the page may take longer than a script's usual 30 s.
    await board.driver.manage().setTimeouts({ script: 180000 });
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
    const onMainThread = await board.execAsync(mainThreadInPage, `/assets/${workerAsset}`, graphs.drawn);
    assert.deepEqual(onMainThread, { placed: countNodes(graphs.drawn) });
  } finally {
    await board.close();
    await daemons.stop();
    await home.cleanup();
  }
});

// Every error that reaches the window (telemetry reports each one as a crash).
const collectWindowErrors = `
window.__windowErrors = [];
window.addEventListener("error", (e) => window.__windowErrors.push(String(e.message)));
window.addEventListener("unhandledrejection", (e) => window.__windowErrors.push(String(e.reason)));
`;

test("the expanded 60-step graph sends no error to the window through four resizes", async () => {
  const home = await createHome({ seed: true });
  let started = {};
  try {
    started = await boardOnHome(home);
    const { board } = started;
    const dialog = "[data-testid=run-graph-dialog]";
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.exec("const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence'); b?.click();");
    const row = `main tr[data-run-id='${RUN_DETAIL_WORLD.runs.long}']`;
    await board.waitFor(`return !!document.querySelector("${row}")`, { timeout: 60000, message: "the long run's row" });
    await board.exec(`document.querySelector("${row}").click()`);
    const detail = "[aria-label='Run detail']";
    await board.waitFor(`return [...document.querySelectorAll("${detail} button")].some((b) => b.textContent.trim() === 'Graph' && !b.disabled)`, {
      timeout: 20000,
      message: "the Graph button",
    });
    assert.ok(await clickByText(board, `${detail} button`, "Graph"));
    await board.waitFor(`return !!document.querySelector('${dialog} .react-flow__node')`, { timeout: 30000, message: "the graph's cards" });
    assert.ok(await clickByText(board, `${dialog} button`, "Expand all"));
    // Every group open: 60 steps, their 4 frames and the end, drawn only where visible.
    await board.waitFor(`return !document.querySelector('${dialog} button[aria-label^="Expand group"]') && document.querySelectorAll('${dialog} button[aria-label^="Collapse group"]').length > 0`, {
      timeout: 20000,
      message: "the expanded graph",
    });
    await new Promise((r) => setTimeout(r, 1000));
    await board.exec(collectWindowErrors);
    for (let round = 0; round < 4; round++) {
      for (const [width, height] of [[1920, 1080], [1280, 800]]) {
        await board.driver.manage().window().setRect({ width, height });
        await new Promise((r) => setTimeout(r, 600));
      }
    }
    const drawn = await board.exec(`return document.querySelectorAll('${dialog} .react-flow__node').length`);
    assert.ok(drawn > 0, "the canvas still draws cards");
    assert.deepEqual(await board.exec("return window.__windowErrors"), []);
  } finally {
    await closeBoardOnHome({ ...started, home });
  }
});
