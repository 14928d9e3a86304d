// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { localGrantStore, sudoGrantKey } from "./sudo-grant";

describe("localGrantStore", () => {
  it("survives a new store over the same storage, as after a restart", () => {
    localStorage.clear();
    localGrantStore().write({ distro: "Ubuntu-24.04", state: "granted" });
    expect(localGrantStore().read()).toEqual({ distro: "Ubuntu-24.04", state: "granted" });
    localGrantStore().write(null);
    expect(localStorage.getItem(sudoGrantKey)).toBeNull();
  });

  it.each(["not json", JSON.stringify({ distro: 3, state: "granted" }), JSON.stringify({ distro: "U", state: "gone" })])(
    "reads %s as no grant",
    (text) => {
      localStorage.setItem(sudoGrantKey, text);
      expect(localGrantStore().read()).toBeNull();
    },
  );
});

describe("useLeftoverSudoGrant", () => {
  it("removes a grant left from an earlier set-up once the shell shows, and only then", async () => {
    const { renderHook, waitFor } = await import("@testing-library/react");
    const { useLeftoverSudoGrant } = await import("./leftover-grant");
    const store = localGrantStore();
    store.write({ distro: "U", state: "revokeFailed", error: "earlier" });
    const revoke = vi.fn().mockResolvedValue(null);
    const { rerender } = renderHook(({ over }) => useLeftoverSudoGrant(over, store, revoke), { initialProps: { over: false } });
    expect(revoke).not.toHaveBeenCalled();
    rerender({ over: true });
    await waitFor(() => expect(store.read()).toBeNull());
    rerender({ over: true });
    expect(revoke).toHaveBeenCalledExactlyOnceWith("U");
  });
});
