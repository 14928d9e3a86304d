// The dispatch view over 5,000 jobs while the stream carries 200 transitions a
// second: how long after a job is moved to cancelled (the stand-in has saved
// it) its row says so in the page (aim 2000 ms; the 7 s tick alone gives up to
// 7000 ms). Median of BENCH_RUNS changes.
import { setTimeout as sleep } from "node:timers/promises";
import { createHome, startDaemons, WORLD } from "../tests/standin/harness.js";
import { setJobStatus } from "../tests/standin/lib/jobs.js";
import { seedManyJobs } from "../tests/standin/lib/world/consoles.js";
import { launchBoard, makeUserDirs } from "../tests/e2e/lib/board.js";

const runs = Math.max(1, Number(process.env.BENCH_RUNS ?? 5));
const home = await createHome({ seed: true });
home.mutateState((s) => seedManyJobs(s, 5000, Date.now(), WORLD.contexts.personal));
const daemons = await startDaemons(home);
const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
let churn = null;
try {
  await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 60000, message: "the main shell" });
  await board.exec("document.querySelector('nav button[aria-label=Dispatch], button[aria-label=Dispatch]').click()");
  await board.waitFor("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr[data-job-id]').length > 0", { timeout: 90000, message: "the jobs in the list" });
  await board.waitFor("return document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'", { timeout: 30000, message: "the live indicator" });
  // Transitions of a job off the list, 2 every 10 ms.
  churn = setInterval(() => {
    for (let i = 0; i < 2; i++) daemons.dispatch.publish("transition", { jobId: "elsewhere", from: "queued", to: "running", status: "running", at: new Date().toISOString() });
  }, 10);
  await sleep(2000);
  const ids = await board.exec(
    "return [...document.querySelectorAll('[data-testid=dispatch-view] tbody tr[data-job-id]')].filter((r) => r.querySelector('td span')?.textContent !== 'cancelled').map((r) => r.dataset.jobId)",
  );
  if (ids.length < runs) throw new Error(`only ${ids.length} rows to cancel for ${runs} runs`);
  const took = [];
  for (const id of ids.slice(0, runs)) {
    // The page notes when the row says so: the driver's polls answer late while the page is busy.
    await board.exec(
      `const shows = () => document.querySelector('tr[data-job-id="${id}"]')?.querySelector('td span')?.textContent === 'cancelled';
      window.__shownAt = null;
      new MutationObserver((_, observer) => {
        if (shows()) { window.__shownAt = performance.timeOrigin + performance.now(); observer.disconnect(); }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`,
    );
    home.mutateState((s) => setJobStatus(s.dispatch.jobs.find((j) => j.id === id), "cancelled"));
    // The change is there once the stand-in has saved it.
    const changed = Date.now();
    const shownAt = await board.waitFor("return window.__shownAt", { timeout: 30000, message: `job ${id} cancelled in the list` });
    took.push(Math.round(shownAt - changed));
    // A change a while after the last, as the tick's phase moves on.
    await sleep(1000 + Math.random() * 2000);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const sorted = [...took].sort((a, b) => a - b);
  console.log(`dispatch_churn_change_shown_ms ${median(took)} (median of ${took.length}, longest ${sorted.at(-1)}; 5,000 jobs, 200 transitions/s; aim 2000)`);
  // A change shows at most one delay and two loads after it: the list load's own time
  // (asked of the daemon to read in the page), for reading the figure.
  const settled = await board.exec("return performance.getEntriesByName('dispatch:list-read').map((m) => performance.timeOrigin + m.startTime)");
  const loads = daemons.dispatch
    .listAsked()
    .map((asked) => (settled.find((t) => t >= asked) ?? asked) - asked)
    .filter((ms) => ms > 0);
  console.log(`dispatch_churn_load_ms ${Math.round(median(loads))} (median of ${loads.length} loads during the churn)`);
} finally {
  if (churn) clearInterval(churn);
  await board.close();
  await daemons.stop();
  await home.cleanup();
}
