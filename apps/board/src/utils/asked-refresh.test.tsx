import { act, renderHook } from "@testing-library/react";
import { useAskedRefresh } from "./asked-refresh";

// A refresh whose reads the test lands by hand.
function heldRefresh() {
  const pending: (() => void)[] = [];
  const refresh = vi.fn(() => new Promise<void>((resolve) => pending.push(resolve)));
  return { refresh, land: () => act(async () => pending.splice(0).forEach((r) => r())) };
}

test("a changed query asks one load, busy until its read lands", async () => {
  const held = heldRefresh();
  const { result, rerender } = renderHook(({ query }) => useAskedRefresh(held.refresh, query, true), { initialProps: { query: "a" } });
  expect(held.refresh).not.toHaveBeenCalled();
  rerender({ query: "b" });
  expect(held.refresh).toHaveBeenCalledTimes(1);
  expect(result.current.busy).toBe(true);
  expect(result.current.asking()).toBe(true);
  await held.land();
  expect(result.current.busy).toBe(false);
  expect(result.current.asking()).toBe(false);
});

test("a query that changes as reads are enabled asks nothing: the first read reads it", () => {
  const held = heldRefresh();
  const { rerender } = renderHook(({ query, enabled }) => useAskedRefresh(held.refresh, query, enabled), { initialProps: { query: "a", enabled: false } });
  rerender({ query: "b", enabled: false });
  rerender({ query: "c", enabled: true });
  expect(held.refresh).not.toHaveBeenCalled();
  rerender({ query: "d", enabled: true });
  expect(held.refresh).toHaveBeenCalledTimes(1);
});
