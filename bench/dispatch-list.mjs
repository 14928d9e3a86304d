// The dispatch view over 5,011 jobs in the real window: how long after a load's
// list is read its rows are in the page, for every load in a 15 s window of
// live refreshes that changed the page (aim 150 ms), and how many drew nothing.
import { setTimeout as sleep } from "node:timers/promises";
import { createHome, startDaemons, WORLD } from "../tests/standin/harness.js";
import { seedManyJobs } from "../tests/standin/lib/world/consoles.js";
import { launchBoard, makeUserDirs } from "../tests/e2e/lib/board.js";

const home = await createHome({ seed: true });
home.mutateState((s) => seedManyJobs(s, 5011, Date.now(), WORLD.contexts.personal));
const daemons = await startDaemons(home);
const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
try {
  await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 60000, message: "the main shell" });
  await board.exec("document.querySelector('nav button[aria-label=Dispatch], button[aria-label=Dispatch]').click()");
  await board.waitFor("return document.querySelectorAll('[data-testid=dispatch-view] tbody tr').length > 0", { timeout: 90000, message: "the jobs in the list" });
  await board.waitFor("return document.querySelector('[data-testid=dispatch-live]')?.textContent === 'live'", { timeout: 30000, message: "the live indicator" });
  await sleep(15000);
  // Each load marks when its list was read and, when it changed the page, when its
  // rows were in the page; a load that brought nothing new draws nothing.
  const { spans, loads } = await board.exec(`
    const reads = performance.getEntriesByName('dispatch:list-read').map((m) => m.startTime);
    const rendered = performance.getEntriesByName('dispatch:rendered').map((m) => m.startTime);
    const spans = reads.flatMap((t, i) => {
      const drawn = rendered.find((r) => r >= t && r < (reads[i + 1] ?? Infinity));
      return drawn === undefined ? [] : [drawn - t];
    });
    return { spans, loads: reads.length };`);
  if (spans.length === 0) throw new Error("no load of the dispatch view was timed");
  const sorted = [...spans].sort((a, b) => a - b);
  console.log(`dispatch_list_rendered_ms ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} (median of ${spans.length} loads that drew, 5,011 jobs; aim 150)`);
  console.log(`dispatch_list_loads_drawing_nothing ${loads - spans.length} of ${loads} (the list came back unchanged)`);
} finally {
  await board.close();
  await daemons.stop();
  await home.cleanup();
}
