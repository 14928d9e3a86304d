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

test("a refresh asked during a read runs once after it, and its answer stands", async () => {
  const resolvers: Array<(settings: Record<string, unknown>) => void> = [];
  const readSettings = () => new Promise<Record<string, unknown>>((resolve) => resolvers.push(resolve));
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ClockFormatProvider readSettings={readSettings}>{children}</ClockFormatProvider>
  );
  const { result } = renderHook(() => useClockFormat(), { wrapper });
  await waitFor(() => expect(resolvers).toHaveLength(1));
  let settled = false;
  act(() => void result.current.refresh().then(() => (settled = true)));
  act(() => void result.current.refresh());
  expect(resolvers).toHaveLength(1);
  await act(async () => resolvers[0]!({ timestampClockFormat: "military" }));
  expect(resolvers).toHaveLength(2);
  expect(settled).toBe(false);
  await act(async () => resolvers[1]!({}));
  expect(settled).toBe(true);
  expect(result.current.clockFormat).toBe("normal");
  expect(resolvers).toHaveLength(2);
});
