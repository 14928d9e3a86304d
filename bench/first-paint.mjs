// Time from process start to the boot page's first paint, in the board and in
// a bare WebKitGTK view loading the same dist/ from disk; resident memory of
// the board's processes after boot; the page-level IPC round trip.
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
function rssKb(pid) {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+)/m)[1]);
  } catch {
    return 0;
  }
}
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
      result.rssKb = processTree(appPid).reduce((sum, pid) => sum + rssKb(pid), 0);
      const ipc = await session.execAsync(`
        const done = arguments[0];
        (async () => {
          // The page's clock is coarse, so time a batch and take the mean.
          const calls = 2000;
          const t = performance.now();
          for (let i = 0; i < calls; i++) await window.__ORLIM_SHELL__.invoke("orlim_platform");
          done((performance.now() - t) / calls);
        })();`);
      result.ipcMs = ipc;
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
console.log(`rss_after_boot_kb ${median(board.map((r) => r.rssKb))}`);
console.log(`page_ipc_round_trip_mean_ms ${median(board.map((r) => r.ipcMs)).toFixed(3)}`);
process.exit(0);
