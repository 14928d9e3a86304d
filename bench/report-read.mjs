// A program's 4 MiB report read from its --out file in the real window, as the
// page's bridge reads it: the time from the page's ask to the text in the page, and the longest the page
// did not answer meanwhile (the longest gap between two animation frames; aim
// 200 ms). The report holds text outside ASCII, as a real one may. Medians of
// BENCH_RUNS reads (default 5).
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { createHome } from "../tests/standin/harness.js";
import { launchBoard, makeUserDirs } from "../tests/e2e/lib/board.js";

const runs = Number(process.env.BENCH_RUNS ?? 5);
const bytes = 4 * 1024 * 1024;
const ideas = [];
for (let i = 0; ; i++) {
  const idea = { id: `1e000000-0000-4000-8000-${String(i).padStart(12, "0")}`, prompt: `Idea ${i}: keep the "list" quick — café`, impact: 0.5 };
  ideas.push(idea);
  if (ideas.length * (JSON.stringify(idea).length + 4) > bytes) break;
}
const report = `${JSON.stringify({ ideas }).slice(0, bytes - 200)}\n`;

const home = await createHome({ seed: true });
const board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
try {
  await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 60000, message: "the main shell" });
  await sleep(2000);
  // The runner's exchange-file name, written once the page has cleared the folder at start.
  const file = path.join(home.orlimHome, "tmp", "orlim-ideas-0b000000-0000-4000-8000-000000000001.json");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, report);
  const results = [];
  for (let i = 0; i < runs; i++) {
    const result = await board.execAsync(
      `const done = arguments[arguments.length - 1];
       const frames = [];
       let on = true;
       const frame = (t) => { frames.push(t); if (on) requestAnimationFrame(frame); };
       requestAnimationFrame(frame);
       setTimeout(async () => {
         const start = performance.now();
         // As the page's bridge reads a file: its parts through a channel, then joined.
         const parts = [];
         const channel = window.__ORLIM_SHELL__.channel((part) => parts.push(part));
         const count = await window.__ORLIM_SHELL__.invoke("plugin:fs|read_text_file", { path: arguments[0], onPart: channel.id });
         channel.close();
         const text = count === parts.length ? parts.join("") : "";
         const readMs = performance.now() - start;
         setTimeout(() => {
           on = false;
           let block = 0;
           for (let k = 1; k < frames.length; k++) block = Math.max(block, frames[k] - frames[k - 1]);
           done({ readMs, block, length: text.length });
         }, 300);
       }, 200);`,
      file,
    );
    if (result.length < bytes / 2) throw new Error(`the read brought ${result.length} characters`);
    results.push(result);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`report_read_4mib_ms ${median(results.map((r) => r.readMs)).toFixed(0)}`);
  console.log(`report_read_4mib_longest_block_ms ${median(results.map((r) => r.block)).toFixed(0)} (aim 200)`);
} finally {
  await board.close();
  await home.cleanup();
}
