import { droppedSummary, parseAffectedFiles, triageOutcome, verifySweepOutcome } from "./outcomes";
import type { TriageReport, VerifySweepReport } from "./records";

test.each<[string, string, string[]]>([
  ["the same path twice, once with ./, an empty line between", "./src/a.ts\n\nsrc/a.ts", ["src/a.ts"]],
  ["commas and CRLF, first order kept", " b.ts , a.ts\r\nb.ts", ["b.ts", "a.ts"]],
  ["a piece that is only ./", "./ \n ,", []],
])("affected files: %s", (_, text, paths) => {
  expect(parseAffectedFiles(text)).toEqual(paths);
});

const axis = (unavailable = 0) => ({ unavailable, dropped: 0, firstError: null });
const triage = (over: Partial<TriageReport> = {}): TriageReport => ({
  dryRun: false,
  llmAvailable: true,
  scanned: 12,
  partitions: 1,
  clusters: 2,
  distinct: 10,
  unavailable: 0,
  flagged: 2,
  impactsFilled: 0,
  impactsAsked: 0,
  triagedStamped: 0,
  threshold: 0.8,
  merges: { proposed: 3, applied: 3, skipped: 0, failed: 0 },
  axes: { impact: axis(), effort: axis() },
  proposedMerges: [],
  flags: [],
  ...over,
});

test.each<[string, TriageReport, "success" | "error", string]>([
  [
    "no model and nothing scanned",
    triage({ llmAvailable: false, scanned: 0, firstError: "timeout" }),
    "error",
    "Triage could not reach the embedding model, so nothing was examined and nothing was written. Run `foreman up ollama`. First error: timeout",
  ],
  [
    "only the effort axis down, a real pass",
    triage({ llmAvailable: false, axes: { impact: axis(), effort: axis(4) } }),
    "error",
    "Triage scored no effort because that model was unavailable across 12 ideas; those rows keep whatever they had. The merges, the flags and the other axis did land, so this pass was not a no-op. Run `foreman up ollama`.",
  ],
  [
    "both axes down in a preview",
    triage({ llmAvailable: false, dryRun: true, axes: { impact: axis(1), effort: axis(1) } }),
    "error",
    "Triage scored no impact or effort because those models were unavailable across 12 ideas; those rows keep whatever they had. The rest of the preview is complete, and a preview writes nothing either way. Run `foreman up ollama`.",
  ],
  ["failed merges", triage({ merges: { proposed: 3, applied: 1, skipped: 0, failed: 2 } }), "error", "Triage failed to apply 2 of 3 merges."],
  [
    "unruled groups",
    triage({ unavailable: 2 }),
    "error",
    "Triage left 2 group(s) unruled because the model was unavailable; those ideas were not touched and the next pass will retry them.",
  ],
  ["nothing eligible, preview", triage({ scanned: 0, dryRun: true }), "success", "Preview: no open ideas are eligible for triage, so a pass would have nothing to do."],
  ["nothing eligible", triage({ scanned: 0 }), "success", "No open ideas were eligible for triage."],
  [
    "a preview",
    triage({ dryRun: true }),
    "success",
    "Preview over 12 ideas: would merge 3 duplicate(s) and flag 2 as possibly already done. Nothing was written.",
  ],
  [
    "a pass with skipped merges",
    triage({ merges: { proposed: 3, applied: 2, skipped: 1, failed: 0 } }),
    "success",
    "Triaged 12 ideas: merged 2 duplicate(s), 1 skipped as changed since planning, flagged 2 as possibly already done.",
  ],
])("triage outcome: %s", (_, report, kind, message) => {
  expect(triageOutcome(report)).toEqual({ kind, message });
});

const sweep = (over: Partial<VerifySweepReport> = {}): VerifySweepReport => ({
  dryRun: false,
  requested: 4,
  targets: 2,
  maxRuns: 4,
  maxIdeas: 25,
  firstError: null,
  started: [],
  skipped: [],
  dropped: [],
  ...over,
});

test("dropped ideas name each reason once with its count, and the total", () => {
  const dropped = [
    { ideaId: "a", reason: "not open" },
    { ideaId: "b", reason: "no project root" },
    { ideaId: "c", reason: "not open" },
  ];
  expect(droppedSummary(dropped)).toBe(" 3 idea(s) were dropped (2 not open, 1 no project root).");
  expect(droppedSummary([])).toBe("");
});

test.each<[string, VerifySweepReport, "success" | "error", string]>([
  [
    "a first error after one run",
    sweep({ firstError: "quota", started: [{ ideas: 2, runId: "r" }], dropped: [{ ideaId: "a", reason: "x" }, { ideaId: "b", reason: "x" }] }),
    "error",
    "Verification sweep could not start every run (1 run(s) did start): quota 2 idea(s) were dropped (2 x).",
  ],
  ["a first error, nothing started", sweep({ firstError: "quota" }), "error", "Verification sweep could not start every run (no run started): quota"],
  [
    "a preview",
    sweep({ dryRun: true, skipped: [{ ideas: 3, reason: "dry run" }, { ideas: 1, reason: "dry run" }] }),
    "success",
    "Preview: would verify 4 idea(s) across 2 scope(s). Nothing was started.",
  ],
  ["nothing started with a reason", sweep({ skipped: [{ ideas: 1, reason: "a run is active" }] }), "error", "No verification run was started: a run is active."],
  ["nothing started at all", sweep(), "error", "No verification run was started."],
  [
    "runs started",
    sweep({ started: [{ ideas: 3, runId: "a" }, { ideas: 2, runId: "b" }] }),
    "success",
    "Started 2 verification run(s) over 5 idea(s).",
  ],
])("sweep outcome: %s", (_, report, kind, message) => {
  expect(verifySweepOutcome(report)).toEqual({ kind, message });
});
