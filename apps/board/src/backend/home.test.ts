// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import {
  backendHome,
  homeProblemText,
  isBridgeRecord,
  refreshBackendHome,
  requireBackendHome,
  resolveBackendHome,
  toHostPath,
} from "./home";
import { openPath } from "./open-path";

const ready = {
  kind: "ready",
  distro: "Ubuntu",
  linuxHome: "/home/op/.orlim",
  windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim",
};

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

describe("resolveBackendHome", () => {
  it("runs natively under the home folder when the bridge call is refused", async () => {
    shell.refuse("orlim_wsl_bridge", "command orlim_wsl_bridge not allowed");
    expect(await resolveBackendHome()).toEqual({
      ok: true,
      value: { mode: "native", hostDir: "/home/op/.orlim", cliDir: "/home/op/.orlim" },
    });
  });

  it("runs natively outside the desktop shell only when the home folder can be read", async () => {
    shell.uninstall();
    await expect(resolveBackendHome()).rejects.toThrow();
  });

  it.each([
    ["notWindows with extra fields", { kind: "notWindows", extra: 1 }, { ok: true }],
    ["ready", ready, { ok: true, value: { mode: "wsl", hostDir: ready.windowsHome, cliDir: ready.linuxHome } }],
    ["ready without windowsHome", { ...ready, windowsHome: undefined }, { ok: false, error: { kind: "unrecognised" } }],
    [
      "homeMissing",
      { ...ready, kind: "homeMissing" },
      { ok: false, error: { kind: "homeMissing", distro: "Ubuntu", linuxHome: ready.linuxHome } },
    ],
    ["unavailable", { kind: "unavailable", reason: "no distro" }, { ok: false, error: { kind: "unavailable", reason: "no distro" } }],
    ["unavailable without a reason", { kind: "unavailable" }, { ok: false, error: { kind: "unrecognised" } }],
    ["an unknown kind", { kind: "maybe" }, { ok: false, error: { kind: "unrecognised" } }],
    ["a string", "ready", { ok: false, error: { kind: "unrecognised" } }],
  ])("reads a reply of %s", async (_, reply, expected) => {
    shell.reply("orlim_wsl_bridge", reply);
    expect(await resolveBackendHome()).toMatchObject(expected);
  });

  it("keeps the bridge of a ready distribution", async () => {
    shell.reply("orlim_wsl_bridge", ready);
    const home = await resolveBackendHome();
    expect(home.ok && home.value.mode === "wsl" && home.value.bridge).toEqual({
      distro: "Ubuntu",
      linuxHome: ready.linuxHome,
      windowsHome: ready.windowsHome,
    });
  });

  it("guards only the four shapes", () => {
    expect(isBridgeRecord({ kind: "homeMissing", distro: "a", linuxHome: "b" })).toBe(false);
  });
});

describe("the shared backend home", () => {
  it("shares a pending resolution between callers and keeps a problem until a refresh", async () => {
    shell.reply("orlim_wsl_bridge", { kind: "unavailable", reason: "r1" });
    const pending = refreshBackendHome();
    const [a, b] = await Promise.all([backendHome(), backendHome()]);
    expect(a).toBe(b);
    expect(await pending).toBe(a);
    expect(shell.callsOf("orlim_wsl_bridge")).toHaveLength(1);

    shell.reply("orlim_wsl_bridge", ready);
    expect((await backendHome()).ok).toBe(false);
    expect((await refreshBackendHome()).ok).toBe(true);
    expect((await backendHome()).ok).toBe(true);
    expect(shell.callsOf("orlim_wsl_bridge")).toHaveLength(2);
  });

  it("forgets a resolution that rejected", async () => {
    shell.reply("orlim_wsl_bridge", { kind: "notWindows" }).refuse("plugin:path|resolve_directory", "no home");
    await expect(refreshBackendHome()).rejects.toThrow("no home");
    shell.on("plugin:path|resolve_directory", () => "/home/op");
    expect(await backendHome()).toMatchObject({ ok: true, value: { hostDir: "/home/op/.orlim" } });
  });

  it("requires a home with the problem's text", async () => {
    shell.reply("orlim_wsl_bridge", { kind: "unavailable", reason: "wsl.exe is missing" });
    await refreshBackendHome();
    await expect(requireBackendHome()).rejects.toThrow(
      "Orlim is running in WSL mode, and could not reach a WSL2 distro: wsl.exe is missing. Set ORLIM_WSL_DISTRO to name the distro your orlim backend is installed in.",
    );
  });
});

describe("homeProblemText", () => {
  it("names the distro and both views of a missing home", () => {
    expect(homeProblemText({ kind: "homeMissing", distro: "Debian", linuxHome: "/h/.orlim", windowsHome: "\\\\wsl$\\Debian\\h\\.orlim" })).toBe(
      'Orlim is running in WSL mode against the "Debian" distro. It reports its orlim home as /h/.orlim, but Windows cannot open that directory at \\\\wsl$\\Debian\\h\\.orlim. Install orlim inside the distro, or set ORLIM_WSL_DISTRO to the one it is installed in.',
    );
  });

  it("calls an unrecognised reply a version skew and asks for a reinstall", () => {
    const text = homeProblemText({ kind: "unrecognised" });
    expect(text).toMatch(/^Orlim is running in WSL mode, and the WSL bridge answered something it does not recognise\. /);
    expect(text).toMatch(/reinstall the app/);
  });
});

describe("toHostPath and openPath", () => {
  it("maps reported Linux paths in WSL mode and leaves relative ones", async () => {
    shell.reply("orlim_wsl_bridge", ready).reply("orlim_open_path", null);
    await refreshBackendHome();
    expect(await toHostPath("/home/op/notes/a.md")).toBe("\\\\wsl.localhost\\Ubuntu\\home\\op\\notes\\a.md");
    expect(await toHostPath("notes/a.md")).toBe("notes/a.md");
    await openPath("/srv/x");
    expect(shell.callsOf("orlim_open_path")).toEqual([{ path: "\\\\wsl.localhost\\Ubuntu\\srv\\x" }]);
  });

  it("leaves paths alone natively and when the home has a problem", async () => {
    shell.reply("orlim_wsl_bridge", { kind: "notWindows" });
    await refreshBackendHome();
    expect(await toHostPath("/home/op/a")).toBe("/home/op/a");
    shell.reply("orlim_wsl_bridge", { kind: "unrecognised-thing" });
    await refreshBackendHome();
    expect(await toHostPath("/home/op/a")).toBe("/home/op/a");
  });
});
