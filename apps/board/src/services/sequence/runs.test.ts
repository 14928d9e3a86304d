import { getToasts } from "../../ui/toast-store";
import { nextSelection, parseRunWarnings, runWarningTexts, toastRunWarnings } from "./runs";

const warning = { code: "c", source: "s", message: "Step retried.", at: "t", action: "Check the step." };

test.each([
  [null, { warnings: [], unrecognised: 0 }],
  [{ id: "r" }, { warnings: [], unrecognised: 0 }],
  [{ warnings: "lots" }, { warnings: [], unrecognised: 1 }],
  [{ warnings: [warning, { code: "x" }, 3] }, { warnings: [warning], unrecognised: 2 }],
])("warnings of %j", (run, parsed) => {
  expect(parseRunWarnings(run)).toEqual(parsed);
});

test("warning texts name the unreadable ones and become toasts", () => {
  const texts = runWarningTexts({ warnings: [warning], unrecognised: 2 });
  expect(texts).toEqual([
    "Step retried. Action: Check the step.",
    "2 run warning(s) could not be read; run `orlim-sequence status <runId>` to see the raw list.",
  ]);
  const before = getToasts().length;
  toastRunWarnings({ warnings: [warning] });
  expect(getToasts().slice(before)).toMatchObject([{ kind: "warning", message: texts[0] }]);
});

const visibleIds = ["a", "b", "c", "d"];
test.each([
  ["a range from the anchor", { id: "d", mods: { range: true, toggle: false }, selectedIds: ["b"], anchorId: "b" }, { selectedIds: ["b", "c", "d"], anchorId: "b" }],
  ["a range backwards", { id: "a", mods: { range: true, toggle: false }, selectedIds: [], anchorId: "c" }, { selectedIds: ["a", "b", "c"], anchorId: "c" }],
  ["a range without an anchor", { id: "c", mods: { range: true, toggle: false }, selectedIds: ["a"], anchorId: null }, { selectedIds: ["c"], anchorId: "c" }],
  ["a plain click", { id: "b", mods: { range: false, toggle: false }, selectedIds: ["a", "c"], anchorId: "a" }, { selectedIds: ["b"], anchorId: "b" }],
  ["a toggle off", { id: "a", mods: { range: false, toggle: true }, selectedIds: ["a", "c"], anchorId: "c" }, { selectedIds: ["c"], anchorId: "a" }],
  ["a toggle on", { id: "d", mods: { range: false, toggle: true }, selectedIds: ["a"], anchorId: "a" }, { selectedIds: ["a", "d"], anchorId: "d" }],
])("nextSelection: %s", (_, step, expected) => {
  expect(nextSelection({ visibleIds, ...step })).toEqual(expected);
});
