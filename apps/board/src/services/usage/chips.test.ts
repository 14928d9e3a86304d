import { defaultUsageConfig } from "./client";
import { fitChipCount, headerMeterIds, isPlaceholder, placeholderMeter, rankChips, selectChips, type ChipEntry } from "./chips";
import type { UsageMeter, UsageSnapshot } from "./meters";

const meter = (id: string, utilization = 0.1): UsageMeter => ({ id, label: id, utilization, resetsAt: null });
const snap = (provider: string, meters: UsageMeter[], ok = true): UsageSnapshot => ({ provider, ok, meters });
const config = (header: Record<string, string>) => ({ ...defaultUsageConfig, header });

test.each([
  [[100, 80, 60], 300, 3],
  [[100, 80, 60], 250, 2],
  [[100, 80], 110, 0],
  [[], 50, 0],
])("widths %j in %s px fit %s", (widths, available, count) => {
  expect(fitChipCount(widths, available)).toBe(count);
});

describe("selectChips", () => {
  const chipsFor = (snapshots: UsageSnapshot[], header: Record<string, string>) =>
    selectChips(
      snapshots,
      (s) => headerMeterIds(config(header), s.provider, s.meters),
      (p) => Object.hasOwn(header, p),
    ).map((c) => `${c.provider}:${isPlaceholder(c) ? "placeholder" : c.meter.id}`);

  it.each<[string, UsageSnapshot[], Record<string, string>, string[]]>([
    ["every meter by default", [snap("claude", [meter("a"), meter("b")])], {}, ["claude:a", "claude:b"]],
    ["one named meter", [snap("claude", [meter("a"), meter("b")])], { claude: "b" }, ["claude:b"]],
    ["a failing poll as one chip", [snap("claude", [meter("a"), meter("b")], false)], {}, ["claude:placeholder"]],
    ["hidden, failing or not", [snap("claude", [meter("a")], false), snap("codex", [meter("x")])], { claude: "hide", codex: "hide" }, []],
    ["a named meter that does not exist", [snap("claude", [meter("a")])], { claude: "zzz" }, []],
    ["no meters, named even as hidden", [snap("claude", []), snap("codex", [])], { claude: "hide" }, ["claude:placeholder"]],
  ])("%s", (_, snapshots, header, chips) => {
    expect(chipsFor(snapshots, header)).toEqual(chips);
  });
});

describe("rankChips", () => {
  const chip = (provider: string, m: UsageMeter): ChipEntry => ({ provider, meter: m, snapshot: snap(provider, [m]) });

  it("shows the four first before a measurement", () => {
    const five = ["a", "b", "c", "d", "e"].map((id) => chip("p", meter(id)));
    expect(rankChips(five, 80, 4).shown.map((c) => c.meter.id)).toEqual(["a", "b", "c", "d"]);
  });

  it("puts danger before warn and keeps equals in order, showing both lists in list order", () => {
    const warn = chip("p", meter("warn", 0.79));
    const danger = chip("p", meter("danger", 0.9));
    const ok1 = chip("p", meter("ok1", 0.1));
    const ok2 = chip("p", meter("ok2", 0.1));
    const idle = chip("p", meter("idle", 0));
    const placeholder: ChipEntry = { provider: "q", meter: placeholderMeter, snapshot: snap("q", []) };
    const { shown, hidden } = rankChips([ok1, warn, ok2, danger], 80, 2);
    expect(shown.map((c) => c.meter.id)).toEqual(["warn", "danger"]);
    expect(hidden.map((c) => c.meter.id)).toEqual(["ok1", "ok2"]);
    expect(rankChips([ok1, ok2, warn], 80, 2).shown.map((c) => c.meter.id)).toEqual(["ok1", "warn"]);
    expect(rankChips([placeholder, idle], 80, 1).shown).toEqual([idle]);
  });
});
