import { act, renderHook } from "@testing-library/react";
import type { CliInstallState } from "./install-state";
import { useProvisioned, type InstallChecks } from "./provisioned";

const missing: CliInstallState = { state: "missing", installed: null, bundled: null };
const current = { state: "current", installed: { product: "1.0.0", contract: "3" }, bundled: { product: "1.0.0", contract: "3" } } as CliInstallState;

test("a re-check's older answer never lands over a newer one: an install that finished is not shown missing", async () => {
  let installed = false;
  // Each check answers what was true when it started, when the test lets it.
  const out: (() => void)[] = [];
  const checks: InstallChecks = {
    installState: () => {
      const then = installed ? current : missing;
      return new Promise((resolve) => out.push(() => resolve(then)));
    },
    markerExists: async () => false,
    bundledPayload: async () => true,
  };
  const { result } = renderHook(() => useProvisioned(checks));
  await act(async () => out.shift()!());
  expect(result.current.provisioned).toBe(false);
  act(() => result.current.recheck());
  installed = true;
  act(() => result.current.recheck());
  expect(result.current.provisioned).toBeNull();
  // The newest check out answers first, the older after it.
  while (out.length > 0) await act(async () => out.pop()!());
  expect(result.current).toMatchObject({ provisioned: true, install: current, bundled: true });
});

test("a re-check after something settles waits for it, then checks", async () => {
  const installState = vi.fn(async () => current);
  const { result } = renderHook(() => useProvisioned({ installState, markerExists: async () => false, bundledPayload: async () => false }));
  await act(async () => {});
  expect(result.current.provisioned).toBe(true);
  let settle!: () => void;
  act(() => result.current.recheckAfter(new Promise<void>((resolve) => (settle = resolve))));
  expect(result.current.provisioned).toBeNull();
  await act(async () => {});
  expect(installState).toHaveBeenCalledTimes(1);
  await act(async () => settle());
  expect(installState).toHaveBeenCalledTimes(2);
  expect(result.current.provisioned).toBe(true);
});

test("one check at start-up: the window shown or focused while it runs, or after, starts no other", async () => {
  let answer!: (state: CliInstallState) => void;
  const installState = vi.fn(() => new Promise<CliInstallState>((resolve) => (answer = resolve)));
  const { result } = renderHook(() => useProvisioned({ installState, markerExists: async () => false, bundledPayload: async () => true }));
  const wake = () => {
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event("focus"));
  };
  act(wake);
  await act(async () => answer(current));
  expect(result.current.provisioned).toBe(true);
  act(wake);
  await act(async () => {});
  expect(installState).toHaveBeenCalledTimes(1);
});
