import { act, renderHook } from "@testing-library/react";
import { useDebouncedValue } from "./debounce";
import { pageSize, summaryOrFallback, usePagingReset } from "./paging";
import { useNow } from "./use-now";

let visibility: DocumentVisibilityState = "visible";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-06-10T12:00:00Z"));
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
});

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => {
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

test("useDebouncedValue settles on the last value once it has held for the delay", () => {
  const { result, rerender } = renderHook(({ value }) => useDebouncedValue(value, 300), {
    initialProps: { value: "a" },
  });
  rerender({ value: "ab" });
  act(() => vi.advanceTimersByTime(200));
  rerender({ value: "abc" });
  act(() => vi.advanceTimersByTime(200));
  expect(result.current).toBe("a");
  act(() => vi.advanceTimersByTime(100));
  expect(result.current).toBe("abc");
});

test("useNow ticks while visible, skips hidden ticks, refreshes on becoming visible and stops when disabled", () => {
  const start = Date.now();
  const { result, rerender } = renderHook(({ enabled }) => useNow(1000, enabled), {
    initialProps: { enabled: true },
  });
  expect(result.current).toBe(start);
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(start + 1000);

  setVisibility("hidden");
  act(() => vi.advanceTimersByTime(3000));
  expect(result.current).toBe(start + 1000);
  setVisibility("visible");
  expect(result.current).toBe(start + 4000);

  rerender({ enabled: false });
  act(() => vi.advanceTimersByTime(5000));
  expect(result.current).toBe(start + 4000);
});

test("usePagingReset returns to the page size in the very render in which the key changes", () => {
  const seen: number[] = [];
  const { result, rerender } = renderHook(
    ({ key }) => {
      const paging = usePagingReset(key);
      seen.push(paging[0]);
      return paging;
    },
    { initialProps: { key: "personal" } },
  );
  act(() => result.current[1](300));
  expect(result.current[0]).toBe(300);

  seen.length = 0;
  rerender({ key: "work" });
  expect(seen.length).toBeGreaterThan(0);
  expect(seen.every((size) => size === pageSize)).toBe(true);
  expect(result.current[0]).toBe(100);

  act(() => result.current[1](200));
  rerender({ key: "work" });
  expect(result.current[0]).toBe(200);
});

test("summaryOrFallback keeps the fallback facets and drops the total without a summary", () => {
  expect(summaryOrFallback(null, ["old"])).toEqual({ total: null, facets: ["old"] });
  expect(summaryOrFallback({ total: 0, facets: ["new"] }, ["old"])).toEqual({ total: 0, facets: ["new"] });
});
