// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { guideKeys, useGuideState } from "./state";
import { initialViewId } from "../shell-state";

beforeEach(() => localStorage.clear());
const stored = () => Object.values(guideKeys).map((k) => localStorage.getItem(k));

describe("useGuideState", () => {
  it.each([
    ["fresh storage", {}, { firstRun: true, chooserOpen: true, pathId: null }],
    ["a stored path", { [guideKeys.path]: "first-research" }, { firstRun: false, chooserOpen: false, pathId: "first-research" }],
    ["an unknown path id, never seen", { [guideKeys.path]: "nope" }, { firstRun: true, chooserOpen: true, pathId: null }],
    ["an unknown path id, seen", { [guideKeys.path]: "nope", [guideKeys.chooserSeen]: "true" }, { firstRun: false, chooserOpen: false, pathId: null }],
    ["seen only when exactly true", { [guideKeys.chooserSeen]: "TRUE" }, { firstRun: true }],
  ])("%s", (_name, seed, expected) => {
    for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
    const { result } = renderHook(() => useGuideState());
    expect(result.current).toMatchObject(expected);
  });

  it("an unknown stored path is removed at the first write", () => {
    localStorage.setItem(guideKeys.path, "nope");
    renderHook(() => useGuideState());
    expect(stored()).toEqual([null, "false", "false"]);
  });

  it("pick, skip, dismiss and the dock flag are written back; firstRun stays as it started", () => {
    const { result } = renderHook(() => useGuideState());
    act(() => result.current.pick("first-code"));
    expect(result.current).toMatchObject({ chooserOpen: false, pathId: "first-code", firstRun: true });
    expect(stored()).toEqual(["first-code", "false", "true"]);
    act(() => result.current.toggleDock());
    act(() => result.current.openChooser());
    act(() => result.current.skip());
    expect(result.current).toMatchObject({ chooserOpen: false, pathId: "first-code", dockCollapsed: true });
    act(() => result.current.dismiss());
    expect(stored()).toEqual([null, "true", "true"]);
    expect(initialViewId(result.current.firstRun)).toBe("sequence");
  });

  it("storage that throws reads as empty and logs the failed write", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); }, removeItem: () => { throw new Error("denied"); } } as unknown as Storage;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { result } = renderHook(() => useGuideState(broken));
    expect(result.current.firstRun).toBe(true);
    act(() => result.current.skip());
    expect(result.current.chooserOpen).toBe(false);
    expect(warn).toHaveBeenCalledWith("[board] could not persist guide state", expect.any(Error));
    warn.mockRestore();
  });
});
