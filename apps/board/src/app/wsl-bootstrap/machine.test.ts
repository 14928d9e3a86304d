import { describe, expect, it } from "vitest";
import {
  authorizeStep,
  classifyFailure,
  classifyWslProbe,
  nextBootstrapStep,
  parseDistroList,
  wslHeadline,
  type BootstrapRecord,
  type DistroCapabilities,
  type WslProbeResult,
  type WslSituation,
} from "./machine";

const check = (text = "", code: number | null = 0) => ({ code, text });
const probe = (extra: Partial<WslProbeResult> = {}): WslProbeResult => ({
  platform: "windows",
  wslExePresent: true,
  version: check("WSL version: 2.3.26.0"),
  status: check("Default Version: 2"),
  list: check("  NAME            STATE           VERSION\n* Ubuntu-24.04    Running         2\n"),
  ...extra,
});
const header = "  NAME      STATE     VERSION\n";

describe("classifyWslProbe", () => {
  it.each<[string, WslProbeResult | null, WslSituation]>([
    ["a failed probe is not a verdict on the platform", null, { kind: "probeFailed" }],
    ["another platform", probe({ platform: "notWindows" }), { kind: "notWindows" }],
    [
      "a refusal wins even over a missing wsl.exe",
      probe({ wslExePresent: false, status: check("Error: ACCESS IS DENIED.  \nmore", -1) }),
      { kind: "blocked", detail: "Error: ACCESS IS DENIED." },
    ],
    ["no wsl.exe", probe({ wslExePresent: false, list: check("") }), { kind: "absent" }],
    [
      "the optional component is missing",
      probe({ status: check("Error code: Wsl/WSL_E_WSL_OPTIONAL_COMPONENT_REQUIRED", -1) }),
      { kind: "absent" },
    ],
    [
      "no distribution",
      probe({ list: check("Windows Subsystem for Linux has no installed distributions.\nUse 'wsl.exe --list --online'", -1) }),
      { kind: "noDistro" },
    ],
    ["no entries and a version 1 default", probe({ status: check("Default Version: 1"), list: check("") }), { kind: "version1", distros: [] }],
    [
      "only WSL 1 distributions",
      probe({ list: check(`${header}* Legacy   Stopped   1\n  Old   Stopped   1\n`) }),
      {
        kind: "version1",
        distros: [
          { name: "Legacy", version: 1, isDefault: true },
          { name: "Old", version: 1, isDefault: false },
        ],
      },
    ],
    [
      "the default WSL2 distribution",
      probe({ list: check(`${header}  Debian   Stopped   2\n* Ubuntu-24.04   Running   2\n`) }),
      {
        kind: "ready",
        distro: "Ubuntu-24.04",
        distros: [
          { name: "Debian", version: 2, isDefault: false },
          { name: "Ubuntu-24.04", version: 2, isDefault: true },
        ],
      },
    ],
  ])("%s", (_name, input, situation) => {
    expect(classifyWslProbe(input)).toEqual(situation);
  });

  it("a failed probe never reads as installed or as another platform", () => {
    const situation = classifyWslProbe(null);
    expect(nextBootstrapStep(null, situation)).toEqual({ kind: "recheck" });
    expect(wslHeadline(situation).headline).not.toMatch(/not a Windows machine/);
  });
});

describe("parseDistroList", () => {
  it("keeps the default mark and skips lines outside the name and version rules", () => {
    const text = `${header}* Ubuntu-24.04   Running   2\n  Debian   Stopped   1\n  -bad   Stopped   2\n  Odd   Stopped   3\n  lonely\n\n`;
    expect(parseDistroList(text)).toEqual([
      { name: "Ubuntu-24.04", version: 2, isDefault: true },
      { name: "Debian", version: 1, isDefault: false },
    ]);
  });
});

describe("classifyFailure", () => {
  it.each([
    ["Error 0x800704C7: cancelled", "declined"],
    ["The operation was canceled by the user.", "declined"],
    ["The requested operation requires elevation.", "denied"],
    ["Access is denied. The operation was cancelled", "declined"],
    ["group policy forbids it", "denied"],
    ["the disk is full", "other"],
  ])("%s", (text, kind) => {
    expect(classifyFailure(text)).toBe(kind);
  });
});

describe("authorizeStep", () => {
  const caps = (passwordlessSudo: boolean, systemd: boolean, defaultUser: string | null): DistroCapabilities => ({
    passwordlessSudo,
    systemd,
    defaultUser,
  });
  it.each([
    ["no capabilities", null, null],
    ["nothing missing", caps(true, true, "op"), null],
    ["sudo missing and nobody to grant it to", caps(false, true, null), null],
    ["sudo missing", caps(false, true, "op"), { kind: "authorize", distro: "U", user: "op", grantSudo: true, enableSystemd: false }],
    ["only systemd missing", caps(true, false, "op"), { kind: "authorize", distro: "U", user: "", grantSudo: false, enableSystemd: true }],
  ])("%s", (_name, capabilities, step) => {
    expect(authorizeStep("U", capabilities)).toEqual(step);
  });
});

describe("nextBootstrapStep", () => {
  const at = "2026-01-01T00:00:00.000Z";
  const rec = (step: BootstrapRecord["step"], extra: Partial<BootstrapRecord> = {}): BootstrapRecord => ({ step, attemptedAt: at, ...extra });
  const ready: WslSituation = {
    kind: "ready",
    distro: "Ubuntu-24.04",
    distros: [
      { name: "Ubuntu-24.04", version: 2, isDefault: true },
      { name: "Fresh", version: 2, isDefault: false },
    ],
  };
  const sudoless: DistroCapabilities = { passwordlessSudo: false, systemd: true, defaultUser: "op" };
  it.each<[string, BootstrapRecord | null, WslSituation, DistroCapabilities | null, boolean | null, unknown]>([
    ["not Windows", rec("provision"), { kind: "notWindows" }, null, null, { kind: "done" }],
    ["WSL 1 is blocked", null, { kind: "version1", distros: [] }, null, null, { kind: "blocked", detail: expect.stringMatching(/^Run wsl --set-default-version 2/) }],
    ["absent, nothing tried", null, { kind: "absent" }, null, null, { kind: "installWsl", retry: false }],
    ["absent, interrupted", rec("installWsl", { pending: true }), { kind: "absent" }, null, null, { kind: "installWsl", retry: true }],
    ["absent, declined", rec("installWsl", { lastError: "0x800704c7" }), { kind: "absent" }, null, null, { kind: "installWsl", retry: true, lastError: "0x800704c7" }],
    ["absent, denied", rec("installWsl", { lastError: "requires elevation" }), { kind: "absent" }, null, null, { kind: "blocked", detail: expect.stringMatching(/^This machine is managed/) }],
    ["absent after a completed install", rec("installWsl"), { kind: "absent" }, null, null, { kind: "awaitReboot" }],
    ["no distro, a recorded usable name", rec("installDistro", { distro: "Fresh", pending: true }), { kind: "noDistro" }, null, null, { kind: "installDistro", distro: "Fresh", retry: true }],
    ["no distro, an unusable recorded name", rec("installDistro", { distro: "-x", lastError: "boom" }), { kind: "noDistro" }, null, null, { kind: "installDistro", distro: "Ubuntu-24.04", retry: true, lastError: "boom" }],
    ["ready, nothing recorded, sudo missing", null, ready, sudoless, null, { kind: "authorize", distro: "Ubuntu-24.04", user: "op", grantSudo: true, enableSystemd: false }],
    // The default WSL 2 distribution is the one provisioned, so it is the one configured, whatever the record names.
    ["ready after installing another distribution: the default one is configured", rec("installDistro", { distro: "Fresh" }), ready, null, null, { kind: "configureDistro", distro: "Ubuntu-24.04", user: "orlim", retry: false }],
    ["a failed configuration of another distribution: the default one is configured", rec("configureDistro", { distro: "Fresh", lastError: "no" }), ready, null, null, { kind: "configureDistro", distro: "Ubuntu-24.04", user: "orlim", retry: true, lastError: "no" }],
    ["a completed configuration of another distribution: the default one is provisioned", rec("configureDistro", { distro: "Fresh" }), ready, null, null, { kind: "provision", distro: "Ubuntu-24.04" }],
    ["a completed configuration provisions without asking the capabilities", rec("configureDistro"), ready, sudoless, null, { kind: "provision", distro: "Ubuntu-24.04" }],
    ["a completed provisioning", rec("provision"), ready, null, null, { kind: "done" }],
    ["a failed provisioning", rec("provision", { lastError: "x" }), ready, null, null, { kind: "provision", distro: "Ubuntu-24.04" }],
    ["done while the tool is known to be missing", rec("done"), ready, null, false, { kind: "provision", distro: "Ubuntu-24.04" }],
  ])("%s", (_name, record, situation, capabilities, installed, step) => {
    expect(nextBootstrapStep(record, situation, capabilities, installed)).toEqual(step);
  });
});
