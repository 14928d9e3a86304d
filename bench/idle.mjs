// CPU used while nothing changes: the board's process tree (its main process
// and the WebKit processes it starts) on Foreman right after boot and again
// after every view has been visited, against a bare WebKitGTK view holding the
// same page; the web process on Dispatch against Foreman. Programs the board
// runs meanwhile (its live reads) are reported apart: their time is what the
// main process collected from them as they ended.
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { createHome } from "../tests/standin/harness.js";
import { launchBoard, makeUserDirs, processTree, repoRoot } from "../tests/e2e/lib/board.js";
import { boardOnHome, closeBoardOnHome } from "../tests/e2e/lib/standin-board.js";

const seconds = Number(process.env.IDLE_S ?? 30);
const settleMs = Number(process.env.IDLE_SETTLE_MS ?? 8000);
const eachView = process.env.IDLE_EACH_VIEW === "1";
const bare = path.join(repoRoot, "build/test/apps/board/native/bench/board_bare_view");
const distDir = path.join(repoRoot, "apps/board/dist");
const hz = 100; // USER_HZ

function stat(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
    return { name: s.slice(s.indexOf("(") + 1, s.lastIndexOf(")")), own: +f[11] + +f[12], reaped: +f[13] + +f[14] };
  } catch {
    return null;
  }
}

// Ticks of each process of the tree over the window; `programs` is what the
// root collected from children that ended inside it.
async function idleTicks(root, onWindow = () => {}) {
  const pids = processTree(root);
  const before = new Map(pids.map((p) => [p, stat(p)]));
  onWindow();
  await sleep(seconds * 1000);
  const rows = pids.map((p) => {
    const a = before.get(p);
    const b = stat(p);
    return { name: a?.name ?? String(p), ticks: a && b ? b.own - a.own : 0 };
  });
  const a = before.get(root);
  const b = stat(root);
  return { rows, tree: rows.reduce((sum, r) => sum + r.ticks, 0), programs: a && b ? b.reaped - a.reaped : 0 };
}

const pct = (ticks) => (100 * ticks) / (seconds * hz);
const web = (m) => m.rows.filter((r) => r.name.startsWith("WebKitWebProces")).reduce((s, r) => s + r.ticks, 0);
const byName = (m) => m.rows.map((r) => `${r.name}:${r.ticks}`).join(" ");

async function showView(board, label) {
  await board.exec(`document.querySelector('nav li button[aria-label="${label}"]')?.click()`);
  await sleep(settleMs);
}

async function measureBoard() {
  const home = await createHome({ seed: true });
  const { daemons, board } = await boardOnHome(home);
  try {
    const [, app] = processTree(board.driverPid);
    const out = {};
    const window = async (label) => {
      await showView(board, label);
      const m = await idleTicks(app, () => home.clearCalls());
      return { ...m, runs: home.calls().length };
    };
    out.fresh = await window("Foreman");
    out.dispatch = await window("Dispatch");
    // Open every section so that every view has a button, then visit each.
    await board.exec(`document.querySelectorAll('nav button[aria-expanded="false"]').forEach((b) => b.click())`);
    const labels = await board.exec(`return [...document.querySelectorAll('nav li button[aria-label]')].map((b) => b.getAttribute('aria-label'))`);
    out.views = {};
    for (const label of labels) {
      if (eachView) out.views[label] = await window(label);
      else await showView(board, label);
    }
    out.visited = await window("Foreman");
    return out;
  } finally {
    await closeBoardOnHome({ board, daemons, home });
  }
}

async function measureBare() {
  const session = await launchBoard({ binary: bare, env: { ...makeUserDirs(), BARE_VIEW_DIST: distDir } });
  try {
    const [, app] = processTree(session.driverPid);
    await session.waitFor("return performance.getEntriesByName('board:first-frame').length > 0", { timeout: 30000 });
    await sleep(settleMs);
    return await idleTicks(app);
  } finally {
    await session.close();
  }
}

const reference = await measureBare();
const board = await measureBoard();
const line = (name, value, extra = "") => console.log(`${name} ${value}${extra ? ` ${extra}` : ""}`);
line("idle_window_s", seconds);
line("idle_bare_webkit_tree_pct", pct(reference.tree).toFixed(2), `(${byName(reference)})`);
for (const [key, m] of [["fresh", board.fresh], ["after_every_view", board.visited]]) {
  line(`idle_foreman_${key}_tree_pct`, pct(m.tree).toFixed(2), `(${byName(m)}; aim 1.00; ${(m.tree / Math.max(reference.tree, 1)).toFixed(1)}x bare)`);
  line(`idle_foreman_${key}_programs`, `${m.runs} runs ${pct(m.programs).toFixed(2)}`, "(pct of a core, not in the tree figure)");
}
line("idle_dispatch_tree_pct", pct(board.dispatch.tree).toFixed(2), `(${byName(board.dispatch)})`);
line("idle_dispatch_programs", `${board.dispatch.runs} runs ${pct(board.dispatch.programs).toFixed(2)}`);
const foremanWeb = web(board.fresh);
line("idle_web_process_dispatch_over_foreman", (web(board.dispatch) / Math.max(foremanWeb, 1)).toFixed(2), `(${web(board.dispatch)} vs ${foremanWeb} ticks; aim 2.0)`);
for (const [label, m] of Object.entries(board.views))
  line(`idle_view_tree_pct[${label}]`, pct(m.tree).toFixed(2), `(web ${web(m)} ticks, ${m.runs} runs)`);
process.exit(0);
