import { err, ok } from "../../bridge/result";
import type { UsageSnapshot } from "../../services/usage/meters";
import { admissionText, pollSummary, splitMeters, staleMetersText } from "./model";

const snap = (provider: string, okay: boolean, error: string | null = null): UsageSnapshot => ({ provider, ok: okay, meters: [], error });

test.each([
  ["an error", err(new Error("usage poll failed (exit 2): boom")), "error: usage poll failed (exit 2): boom", false],
  ["no providers", ok([]), "error: usage poll ran with no providers enabled", false],
  [
    "failed providers, one without text",
    ok([snap("claude", true), snap("codex", false, "rate limited"), snap("gemini", false, "  ")]),
    "error: usage poll failed for codex: rate limited; gemini: unknown error",
    true,
  ],
  ["one provider", ok([snap("claude", true)]), "success: usage polled, 1 provider refreshed", true],
  ["two providers", ok([snap("claude", true), snap("codex", true)]), "success: usage polled, 2 providers refreshed", true],
])("poll summary: %s", (_name, result, toast, refresh) => {
  const summary = pollSummary(result);
  expect(`${summary.toast.kind}: ${summary.toast.message}`).toBe(toast);
  expect(summary.refresh).toBe(refresh);
});

test("without headroom every meter is included", () => {
  const meters = [
    { id: "a", label: "A", utilization: 0.1, resetsAt: null },
    { id: "b", label: "B", utilization: 0.2, resetsAt: null },
  ];
  expect(splitMeters({ provider: "x", ok: true, meters })).toEqual({ included: meters, budget: null });
  const withBudget = splitMeters({ provider: "x", ok: true, meters, headroom: { budgetMeterId: "b", beyondLimit: false, available: true, detail: null } });
  expect(withBudget.budget?.id).toBe("b");
  expect(withBudget.included.map((m) => m.id)).toEqual(["a"]);
});

test("texts: the threshold as a whole percent, the stale note without an unknown age", () => {
  expect(admissionText("paid", 0.85)).toContain("reaches 85% (inclusive)");
  expect(staleMetersText(null)).toBe("Meters below are from the last good poll, not the current window.");
  expect(staleMetersText("3h")).toBe("Meters below are from the last good poll 3h ago, not the current window.");
});
