// How long the runs console takes with a large run list: the report of one
// page (100 of 5,000 runs) parsed, guarded, sorted and drawn, then a re-sort
// and a narrowed page redrawn. Figures are printed; BOARD_PERF=1 also holds
// them to their budgets (a loaded shared machine makes them noisy otherwise).
import { act } from "@testing-library/react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { readRunList, type SequenceRun } from "../../services/sequence/records";
import { initialRunSort, sortRuns, type RunSort } from "./model";
import { RunsTable, type RunRowFormat } from "./RunsTable";

vi.setConfig({ testTimeout: 30_000 });

const statuses = ["blocked", "queued", "running", "paused", "succeeded", "failed", "cancelled"];
const allRuns: SequenceRun[] = Array.from({ length: 5000 }, (_, i) => {
  const at = new Date(Date.UTC(2026, 0, 1) + i * 61_000).toISOString();
  return {
    id: `d9000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    sequenceName: ["code-task", "docs-refresh", "release-notes"][i % 3]!,
    sequenceVersion: 1,
    title: i % 3 === 0 ? `Bulk run ${i}` : null,
    status: statuses[i % 7]!,
    projectId: i % 4 === 0 ? null : `p${i % 4}`,
    contextId: null,
    currentStep: "plan",
    createdAt: at,
    updatedAt: at,
    startedAt: i % 7 < 2 ? null : at,
    finishedAt: i % 7 > 3 ? at : null,
    costUsd: (i % 17) / 10,
    steps: [],
  };
});

const lookups = { projectLabel: (id: string) => id, contextName: () => "", usageValue: (r: SequenceRun) => (typeof r.costUsd === "number" ? r.costUsd : null) };
const format: RunRowFormat = {
  time: (v) => (typeof v === "string" ? v.slice(0, 16) : "—"),
  projectLabel: (id) => ({ label: id, removed: false }),
  contextLabel: () => "—",
  usage: (r) => ({ text: `$${String(r.costUsd)}`, hover: "" }),
  now: Date.UTC(2026, 0, 2),
};

const strict = process.env.BOARD_PERF === "1";
// Run with NODE_ENV=production the figures are those of the React build the board ships, which has no act().
const commit: (draw: () => void) => void = process.env.NODE_ENV === "production" ? (draw) => flushSync(draw) : act;

test("a page of the 5,000-run list is drawn, re-sorted and narrowed within budget", () => {
  const report = JSON.stringify(allRuns.slice(0, 100));
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const selected = new Set<string>();
  const nothing = () => {};
  const draw = (runs: SequenceRun[], sort: RunSort) =>
    commit(() => root.render(<RunsTable runs={runs} sort={sort} onSort={nothing} selected={selected} onSelect={nothing} usageTitle="Cost" showContext={false} format={format} />));

  // Warm the renderer once so the figure is the steady state, not module start-up.
  draw(allRuns.slice(100, 200), initialRunSort);

  const t0 = performance.now();
  const page = readRunList(JSON.parse(report) as unknown[]);
  if (page.unreadable > 0) throw new Error("the page has unreadable runs");
  const parsed = page.runs;
  draw(sortRuns(parsed, initialRunSort, lookups), initialRunSort);
  const firstPage = performance.now() - t0;
  // Only the rows on screen (and the overscan) are drawn, the first of the sorted page.
  const drawn = host.querySelectorAll("tbody tr[data-run-id]");
  expect(drawn.length).toBeGreaterThan(10);
  expect(drawn.length).toBeLessThan(100);

  const t1 = performance.now();
  const bySequence: RunSort = { key: "sequence", dir: "asc" };
  draw(sortRuns(parsed, bySequence, lookups), bySequence);
  const resort = performance.now() - t1;

  const t2 = performance.now();
  draw(sortRuns(parsed.filter((r) => r.status === "paused"), bySequence, lookups), bySequence);
  const narrowed = performance.now() - t2;

  const t3 = performance.now();
  sortRuns(allRuns, { key: "waiting", dir: "asc" }, lookups);
  const sortAll = performance.now() - t3;

  console.info(
    `[perf] first page ${firstPage.toFixed(1)} ms; re-sort ${resort.toFixed(1)} ms; narrowed ${narrowed.toFixed(1)} ms; sort of all 5,000 (no draw) ${sortAll.toFixed(1)} ms`,
  );
  commit(() => root.unmount());
  host.remove();
  if (strict) {
    expect(firstPage).toBeLessThan(150);
    expect(resort).toBeLessThan(16.7);
    expect(narrowed).toBeLessThan(16.7);
  }
});
