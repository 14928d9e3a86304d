import { describe, expect, it } from "vitest";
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
