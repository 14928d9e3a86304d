// Every report the board reads, spoiled: what its guard accepts renders in its
// region without failing and without "NaN", "undefined", "null" or
// "[object Object]"; what it refuses shows the region's failure text.
import { isArrayOf } from "../bridge/guards";
import { isUsageSnapshot } from "../services/usage/meters";
import { malformedReportTable, type ReportRow } from "./testing/malformed-reports";
import type { Mutation } from "./testing/mutations";
import { headerUsage, usage } from "./testing/view-worlds";

vi.setConfig({ testTimeout: 60_000 });

const snapshots = (v: unknown) => isArrayOf(v, isUsageSnapshot);

// A null meter, a meter without its utilization or its label, a label that is an object.
const meterExamples: Mutation[][] = [
  [{ path: [0, "meters", 0], kind: "null" }],
  [{ path: [0, "meters", 0, "utilization"], kind: "remove" }],
  [{ path: [0, "meters", 0, "label"], kind: "remove" }],
  [{ path: [0, "meters", 0, "label"], kind: "object" }],
];

const rows: ReportRow[] = [
  {
    report: "usage get",
    from: { app: "usage", args: (a) => a[0] === "get" },
    guard: snapshots,
    region: "the header's usage chips",
    world: headerUsage,
    refused: "usage: unavailable",
    examples: meterExamples,
  },
  {
    report: "usage get",
    from: { app: "usage", args: (a) => a[0] === "get" },
    guard: snapshots,
    region: "Usage",
    world: usage,
    refused: /^usage get printed an unrecognised report|^usage get printed no usable output/,
    examples: meterExamples,
  },
];

malformedReportTable(rows);
