import type { WslBridge } from "../backend/wsl-paths";
import { planCliCommand, type PlanInput } from "./plan";

const bridge: WslBridge = {
  distro: "Ubuntu",
  linuxHome: "/home/op/.orlim",
  windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim",
};
const base: PlanInput = { app: "dispatch", args: ["list"], root: "/src/orlim", useBinary: true, bridge: null };

describe("planCliCommand", () => {
  it.each<[string, Partial<PlanInput>, unknown]>([
    ["an installed program natively", {}, { program: "orlim-dispatch", args: ["list"] }],
    ["the orlim app natively", { app: "orlim" }, { program: "orlim", args: ["list"] }],
    [
      "the source checkout natively",
      { useBinary: false },
      { program: "bun", args: ["/src/orlim/apps/dispatch/src/cli.ts", "list"] },
    ],
    [
      "an installed program in WSL",
      { bridge },
      { program: "wsl.exe", args: ["-d", "Ubuntu", "-e", "/home/op/.orlim/bin/dispatch", "list"] },
    ],
    [
      "the orlim app in WSL",
      { bridge, app: "orlim" },
      { program: "wsl.exe", args: ["-d", "Ubuntu", "-e", "/home/op/.orlim/bin/orlim", "list"] },
    ],
    [
      "a checkout inside the distribution",
      { bridge, useBinary: false, root: "\\\\wsl.localhost\\Ubuntu\\home\\op\\orlim" },
      { program: "wsl.exe", args: ["-d", "Ubuntu", "-e", "bun", "/home/op/orlim/apps/dispatch/src/cli.ts", "list"] },
    ],
    [
      "a checkout on a Windows drive, used unchanged",
      { bridge, useBinary: false, root: "C:\\src\\orlim" },
      { program: "wsl.exe", args: ["-d", "Ubuntu", "-e", "bun", "C:\\src\\orlim/apps/dispatch/src/cli.ts", "list"] },
    ],
    [
      "a scoped native run",
      { contextId: "ctx-1" },
      { program: "orlim-dispatch", args: ["list"], env: { ORLIM_CONTEXT: "ctx-1" } },
    ],
    [
      "a scoped WSL run",
      { bridge, contextId: "ctx-1" },
      { program: "wsl.exe", env: { ORLIM_CONTEXT: "ctx-1", WSLENV: "ORLIM_CONTEXT" } },
    ],
  ])("plans %s", (_, input, expected) => {
    const plan = planCliCommand({ ...base, ...input });
    expect(plan.ok).toBe(true);
    expect(plan.ok && plan.value).toMatchObject(expected as object);
  });

  it("sets no environment for an unscoped run", () => {
    const plan = planCliCommand({ ...base, bridge });
    expect(plan.ok && plan.value.env).toBeUndefined();
  });

  it.each<[string, Partial<PlanInput>]>([
    ["a distro name that wsl.exe would misread", { bridge: { ...bridge, distro: "-x" } }],
    ["an app name that leaves the bin folder", { bridge, app: "../evil" }],
  ])("refuses to run on the Windows host instead for %s", (_, input) => {
    const plan = planCliCommand({ ...base, ...input });
    expect(plan.ok).toBe(false);
  });
});
