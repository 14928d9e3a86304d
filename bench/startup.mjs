// Time from process start to the main shell's first frame in the board,
// against the stand-in orchestrator, over the time to the first frame of a
// bare WebKitGTK view loading the same dist/ from disk; then the board's own
// path from its first frame to the main shell: when each start-up step ended
// and which programs ran before the shell showed.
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

const steps = ["board:first-frame", "board:home-checked", "board:token-read", "board:install-checked", "board:main-shell"];

async function measure(binary, env, mark, home) {
  const session = await launchBoard({ binary, env });
  try {
    const [, appPid] = processTree(session.driverPid);
    const started = startEpochMs(appPid);
    const shown = (await markTime(session, mark)) - started;
    if (!home) return { shown };
    const at = {};
    for (const step of steps)
      at[step] = await session.exec(
        `const e = performance.getEntriesByName('${step}')[0]; return e ? performance.timeOrigin + e.startTime : null;`,
      );
    const shellAt = at["board:main-shell"];
    const programs = home
      .calls()
      .map((c) => ({ ended: Date.parse(c.at) - started, what: [c.app, ...c.args].join(" ") }))
      .filter((c) => c.ended <= shellAt - started);
    const split = Object.fromEntries(steps.map((s) => [s, at[s] === null ? null : at[s] - started]));
    return { shown, split, programs };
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
    home.clearCalls();
    board.push(await measure(undefined, { ...makeUserDirs(home.dir), ...home.env }, "board:main-shell", home));
  } finally {
    await home.cleanup();
  }
  bareRuns.push((await measure(bare, { ...makeUserDirs(), BARE_VIEW_DIST: distDir }, "board:first-frame")).shown);
}
const boardMs = median(board.map((r) => r.shown));
const bareMs = median(bareRuns);
if (process.env.BENCH_DEBUG) console.error(JSON.stringify({ board, bareRuns }, null, 1));
console.log(`main_shell_board_ms ${boardMs.toFixed(0)}`);
console.log(`first_frame_bare_webkit_ms ${bareMs.toFixed(0)}`);
console.log(`main_shell_ratio ${(boardMs / bareMs).toFixed(2)} (aim 1.25)`);
// Each step's median, from process start; a step after the first frame waits on what it names.
for (const step of steps) {
  const ms = board.map((r) => r.split[step]).filter((v) => v !== null);
  console.log(`start_step_ms[${step.slice(6)}] ${ms.length ? median(ms).toFixed(0) : "absent"}`);
}
console.log(`first_frame_board_over_bare ${(median(board.map((r) => r.split["board:first-frame"])) / bareMs).toFixed(2)}`);
// One entry per start: the programs it ran before its main shell, each with when it ended.
const programs = board.map((r) => r.programs.map((p) => `${p.what}@${p.ended.toFixed(0)}`).join(", "));
const counts = board.map((r) => r.programs.length);
console.log(`programs_before_main_shell_count ${median(counts)} (median of ${counts.join(", ")} in ${counts.length} starts; aim 1, the install check)`);
console.log(`programs_before_main_shell ${JSON.stringify(programs)}`);
process.exit(0);
