// Time from process start to the boot page's first paint, in the board and in
// a bare WebKitGTK view loading the same dist/ from disk; the private (USS) and
// proportional (PSS) memory of the board's process tree after boot; the
// page-level IPC round trip against the bare view's reply handler.
import fs from "node:fs";
import path from "node:path";
import { launchBoard, makeUserDirs, processTree, repoRoot } from "../tests/e2e/lib/board.js";

const runs = Number(process.env.BENCH_RUNS ?? 5);
const bare = path.join(repoRoot, "build/test/apps/board/native/bench/board_bare_view");
const distDir = path.join(repoRoot, "apps/board/dist");
const ticks = 100; // USER_HZ
const bootEpochMs = Number(fs.readFileSync("/proc/stat", "utf8").match(/^btime (\d+)$/m)[1]) * 1000;

function startEpochMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs + (Number(fields[19]) / ticks) * 1000;
}
// Private pages (USS) and the proportional share of shared ones (PSS): summed over
// processes they count each page once, which resident sizes do not.
function memoryKb(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
    return { uss: field("Private_Clean") + field("Private_Dirty"), pss: field("Pss") };
  } catch {
    return { uss: 0, pss: 0 };
  }
}

// The page's clock is coarse, so time a batch and take the mean.
const roundTripInPage = (call) => `
  const done = arguments[0];
  (async () => {
    const calls = 2000;
    const t = performance.now();
    for (let i = 0; i < calls; i++) await ${call};
    done((performance.now() - t) / calls);
  })();`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function firstPaint(session) {
  await session.waitFor("return performance.getEntriesByName('board:first-frame').length > 0", { timeout: 30000 });
  return session.exec("return performance.timeOrigin + performance.getEntriesByName('board:first-frame')[0].startTime;");
}

async function measure(binary, env) {
  const session = await launchBoard({ binary, env });
  if (process.env.BENCH_DEBUG) console.error("launched", binary ?? "board", await session.driver.getCurrentUrl());
  try {
    const [, appPid] = processTree(session.driverPid);
    const painted = await firstPaint(session);
    const result = { ms: painted - startEpochMs(appPid) };
    if (binary !== bare) {
      await new Promise((r) => setTimeout(r, 1000));
      const tree = processTree(appPid).map(memoryKb);
      result.ussKb = tree.reduce((sum, m) => sum + m.uss, 0);
      result.pssKb = tree.reduce((sum, m) => sum + m.pss, 0);
      result.ipcMs = await session.execAsync(roundTripInPage('window.__ORLIM_SHELL__.invoke("orlim_platform")'));
    } else {
      result.ipcMs = await session.execAsync(roundTripInPage('window.webkit.messageHandlers.bareIpc.postMessage("{}")'));
    }
    return result;
  } finally {
    await session.close();
  }
}

const board = [];
const bareRuns = [];
for (let i = 0; i < runs; i++) {
  board.push(await measure(undefined, makeUserDirs()));
  bareRuns.push(await measure(bare, { ...makeUserDirs(), BARE_VIEW_DIST: distDir }));
}
const boardMs = median(board.map((r) => r.ms));
const bareMs = median(bareRuns.map((r) => r.ms));
console.log(`first_paint_board_ms ${boardMs.toFixed(0)}`);
console.log(`first_paint_bare_webkit_ms ${bareMs.toFixed(0)}`);
console.log(`first_paint_ratio ${(boardMs / bareMs).toFixed(2)}`);
console.log(`uss_after_boot_kb ${median(board.map((r) => r.ussKb))}`);
console.log(`pss_after_boot_kb ${median(board.map((r) => r.pssKb))}`);
const ipcMs = median(board.map((r) => r.ipcMs));
const bareIpcMs = median(bareRuns.map((r) => r.ipcMs));
console.log(`page_ipc_round_trip_mean_ms ${ipcMs.toFixed(3)}`);
console.log(`bare_reply_handler_round_trip_mean_ms ${bareIpcMs.toFixed(3)}`);
console.log(`page_ipc_ratio ${(ipcMs / bareIpcMs).toFixed(2)} (aim 1.2)`);
process.exit(0);
