import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { ClockFormatProvider, useClockFormat } from "./clock-format";

test("outside a provider the clock is normal and refresh does nothing", async () => {
  const { result } = renderHook(() => useClockFormat());
  expect(result.current.clockFormat).toBe("normal");
  await expect(result.current.refresh()).resolves.toBeUndefined();
});

test("the provider reads the settings on mount and again on refresh, binding the formatters to the format", async () => {
  let stored: Record<string, unknown> = { timestampClockFormat: "military" };
  const readSettings = vi.fn(async () => stored);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ClockFormatProvider readSettings={readSettings}>{children}</ClockFormatProvider>
  );
  const { result } = renderHook(() => useClockFormat(), { wrapper });
  expect(result.current.clockFormat).toBe("normal"); // until the first read ends
  await waitFor(() => expect(result.current.clockFormat).toBe("military"));
  expect(result.current.formatResetTimestamp(null)).toBe("no reset time");
  expect(result.current.formatTimestamp(new Date())).toMatch(/^today \d\d:\d\d$/);

  stored = {};
  await act(() => result.current.refresh());
  expect(result.current.clockFormat).toBe("normal");
  expect(result.current.formatTimestamp(new Date())).toMatch(/^today \d\d:\d\d\s?[AP]M$/i);
});

test("a slow earlier read never overrides a newer one", async () => {
  const resolvers: Array<(settings: Record<string, unknown>) => void> = [];
  const readSettings = () => new Promise<Record<string, unknown>>((resolve) => resolvers.push(resolve));
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ClockFormatProvider readSettings={readSettings}>{children}</ClockFormatProvider>
  );
  const { result } = renderHook(() => useClockFormat(), { wrapper });
  await waitFor(() => expect(resolvers.length).toBeGreaterThan(0));
  let refreshed!: Promise<void>;
  act(() => {
    refreshed = result.current.refresh();
  });
  const newest = resolvers.at(-1)!;
  await act(async () => {
    newest({ timestampClockFormat: "military" });
    await refreshed;
  });
  await act(async () => {
    for (const resolve of resolvers.slice(0, -1)) resolve({});
  });
  expect(result.current.clockFormat).toBe("military");
});
