// The malformed-report table (views/malformed-reports*.test.tsx): for every
// report the board reads, the view world's good report is spoiled by
// fast-check (members removed, set to null, to wrong types, to NaN, to huge
// numbers and texts, lists emptied). Whatever the report's guard accepts, the
// region that shows it renders without failing and without "NaN",
// "undefined", "null" or "[object Object]" on screen; whatever it refuses
// shows the region's failure text.
import { render, type RenderResult } from "@testing-library/react";
import fc from "fast-check";
import type { ProgramCall, ScriptedRun } from "../../services/testing/fake-runner";
import { applyMutations, mutationsArb, readBack, reportText, type Mutation } from "./mutations";
import { clearToasts } from "../../ui/toast-store";
import { openWorld, type ReadsWorld, type ViewReadsRow } from "./view-reads";

export type ReportSource =
  /** A program's report: `app` as the clients name it, and which of its runs. */
  | { app: string; args: (args: readonly string[]) => boolean }
  /** A daemon's answer, by its request's address. */
  | { daemon: RegExp };

export interface ReportRow {
  /** The report as the operator would name it ("usage get", "dispatch GET /jobs"). */
  report: string;
  from: ReportSource;
  /** The report's guard: true for what the board takes in. */
  guard: (report: unknown) => boolean;
  /** The view or header region that shows it. */
  region: string;
  world: ViewReadsRow;
  /**
   * What the region shows for a refused report: a part of its text, or a
   * pattern over it; or, for a report the region does without (a strip left
   * out, a count not given), a text that is then not there.
   */
  refused: string | RegExp | { without: string };
  /** After mounting: brings the report onto the screen; default the world's `ready`. */
  shows?: (world: ReadsWorld) => Promise<void>;
  /** Spoilings always tried first, beside the ones fast-check draws (a finding's own case). */
  examples?: Mutation[][];
  /** The finding the row still shows: expected to fail until it is mended. */
  known?: string;
}

// A report is spoiled this many ways per row: each is a mount of the region (MALFORMED_RUNS for a longer search).
const runsPerReport = Number(process.env.MALFORMED_RUNS ?? 6);
// One seed, so a run in CI tries what the last one tried; MALFORMED_SEED searches elsewhere.
const seed = Number(process.env.MALFORMED_SEED ?? 20261217);

// Tried on every report: the good one as it is (the row's own check), one JSON cannot read, one of another shape.
const alwaysTried: Mutation[][] = [[], [{ at: 0, kind: "NaN" }], [{ at: 0, kind: "object" }]];

const badWords = /\bNaN\b|\bundefined\b|\bnull\b|\[object Object\]/g;

/** Each bad word in the text with a little of what stands around it. */
function badWordsIn(text: string): string[] {
  return [...text.matchAll(badWords)].map((m) => text.slice(Math.max(0, m.index - 30), m.index + m[0].length + 30));
}

/** The page's text as the operator meets it: the text, the hover texts, the labels, the values in fields. */
function screenTexts(): string[] {
  const texts = [document.body.textContent ?? ""];
  for (const e of document.body.querySelectorAll("[title], [aria-label], [placeholder]"))
    for (const name of ["title", "aria-label", "placeholder"]) texts.push(e.getAttribute(name) ?? "");
  for (const f of document.body.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("input, textarea")) texts.push(f.value);
  return texts;
}

function spoiled(text: string, mutations: readonly Mutation[], seen: { accepted: boolean | null }, guard: ReportRow["guard"]): string {
  const value = readBack(text);
  const next = value === undefined ? text : reportText(applyMutations(value, mutations));
  const read = readBack(next);
  const accepted = read !== undefined && guard(read);
  // Several reads of the report (a poll) are spoiled alike; any refusal counts.
  seen.accepted = seen.accepted === null ? accepted : seen.accepted && accepted;
  return next;
}

function spoilRun(run: ScriptedRun, spoil: (text: string) => string): ScriptedRun {
  if (run.out !== undefined) return { ...run, out: spoil(run.out) };
  const lines = (run.stdout ?? "").split("\n");
  const last = lines.findLastIndex((line) => line.trim() !== "");
  if (last < 0) return run;
  lines[last] = spoil(lines[last] as string);
  return { ...run, stdout: lines.join("\n") };
}

function spoilReport(world: ReadsWorld, from: ReportSource, spoil: (text: string) => string): void {
  if ("app" in from) {
    world.fake.rewrite = (call: ProgramCall, run: ScriptedRun) =>
      call.app === from.app && from.args(call.args) && (run.code ?? 0) === 0 ? spoilRun(run, spoil) : run;
    return;
  }
  const answer = globalThis.fetch;
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const response = await answer(input, init);
    if (!from.daemon.test(String(input)) || !response.ok) return response;
    return new Response(spoil(await response.text()), { status: response.status, headers: response.headers });
  });
}

/** One property per row: spoiled reports through the region, each in a fresh world. */
export function malformedReportTable(rows: ReportRow[]): void {
  describe.each(rows)("$report in $region", (row) => {
    const check = row.known !== undefined ? test.fails : test;
    check(`what the guard accepts renders cleanly, what it refuses shows its failure${row.known ? ` (known: ${row.known})` : ""}`, async () => {
      await fc.assert(
        fc.asyncProperty(mutationsArb, async (mutations) => {
          const { world, close } = openWorld(row.world);
          const seen = { accepted: null as boolean | null };
          spoilReport(world, row.from, (text) => spoiled(text, mutations, seen, row.guard));
          let view: RenderResult | undefined;
          try {
            view = render(row.world.render());
            await world.settle();
            await (row.shows ?? row.world.ready)?.(world);
            await world.settle();
            expect(seen.accepted, "the region read the report").not.toBeNull();
            if (mutations.length === 0) {
              expect(seen.accepted, "the guard takes the world's own report").toBe(true);
              if (typeof row.refused === "object" && "without" in row.refused) expect(document.body.textContent).toContain(row.refused.without);
            }
            const texts = screenTexts();
            expect(texts.filter((t) => /stopped working/.test(t)), "a region failed").toEqual([]);
            // A refused report's failure quotes what the program printed: only what was accepted is held to the words.
            if (seen.accepted) expect(texts.flatMap(badWordsIn)).toEqual([]);
            else if (typeof row.refused === "object" && "without" in row.refused) expect(document.body.textContent, "the region does without it").not.toContain(row.refused.without);
            else expect(document.body.textContent, "the region's failure").toMatch(row.refused);
          } finally {
            view?.unmount();
            clearToasts();
            close();
          }
        }),
        { numRuns: runsPerReport, seed, examples: [...alwaysTried, ...(row.examples ?? [])].map((e) => [e]) },
      );
    });
  });
}
