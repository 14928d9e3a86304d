// Time from process start to the main shell's first frame in the board,
// against the stand-in orchestrator, over the time to the first frame of a
// bare WebKitGTK view loading the same dist/ from disk.
import fs from "node:fs";
import path from "node:path";
import { createHome, startDaemons } from "../tests/standin/harness.js";
import { launchBoard, makeUserDirs, processTree, repoRoot } from "../tests/e2e/lib/board.js";

const runs = Number(process.env.BENCH_RUNS ?? 3);
const bare = path.join(repoRoot, "build/test/apps/board/native/bench/board_bare_view");
const distDir = path.join(repoRoot, "apps/board/dist");
const ticks = 100; // USER_HZ
const bootEpochMs = Number(fs.readFileSync("/proc/stat", "utf8").match(/^btime (\d+)$/m)[1]) * 1000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function startEpochMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs + (Number(fields[19]) / ticks) * 1000;
}

async function markTime(session, mark) {
  await session.waitFor(`return performance.getEntriesByName('${mark}').length > 0`, { timeout: 60000 });
  return session.exec(`return performance.timeOrigin + performance.getEntriesByName('${mark}')[0].startTime;`);
}

async function measure(binary, env, mark) {
  const session = await launchBoard({ binary, env });
  try {
    const [, appPid] = processTree(session.driverPid);
    const started = startEpochMs(appPid);
    const shown = (await markTime(session, mark)) - started;
    if (process.env.BENCH_DEBUG && mark !== "board:first-frame")
      console.error({ firstFrame: (await markTime(session, "board:first-frame")) - started, shown });
    return shown;
  } finally {
    await session.close();
  }
}

const board = [];
const bareRuns = [];
for (let i = 0; i < runs; i++) {
  const home = await createHome();
  await startDaemons(home);
  try {
    board.push(await measure(undefined, { ...makeUserDirs(home.dir), ...home.env }, "board:main-shell"));
  } finally {
    await home.cleanup();
  }
  bareRuns.push(await measure(bare, { ...makeUserDirs(), BARE_VIEW_DIST: distDir }, "board:first-frame"));
}
const boardMs = median(board);
const bareMs = median(bareRuns);
if (process.env.BENCH_DEBUG) console.error({ board, bareRuns });
console.log(`main_shell_board_ms ${boardMs.toFixed(0)}`);
console.log(`first_frame_bare_webkit_ms ${bareMs.toFixed(0)}`);
console.log(`main_shell_ratio ${(boardMs / bareMs).toFixed(2)}`);
process.exit(0);
