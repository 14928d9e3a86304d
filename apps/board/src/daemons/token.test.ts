// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { refreshBackendHome } from "../backend/home";
import { currentDaemonToken, loadDaemonToken, rereadDaemonToken } from "./token";

const tokenFile = "/home/op/.orlim/daemon-token";
const token = "tok_abcdefghijklmnopqrstuvwxyz012345";

let shell: FakeShell;
beforeEach(async () => {
  shell = installFakeShell().reply("orlim_wsl_bridge", { kind: "notWindows" });
  await refreshBackendHome();
});
afterEach(() => shell.uninstall());

describe("the daemon token", () => {
  it.each([
    [`${token}\n`, token],
    [`  ${token}\r\n`, token],
    ["   \n", null],
    ["", null],
  ])("reads %j as %j", async (text, expected) => {
    shell.file(tokenFile, text);
    await loadDaemonToken();
    expect(currentDaemonToken()).toBe(expected);
  });

  it("is null without a file or with a home problem", async () => {
    await loadDaemonToken();
    expect(currentDaemonToken()).toBeNull();
    shell.file(tokenFile, token).reply("orlim_wsl_bridge", { kind: "unavailable", reason: "x" });
    await refreshBackendHome();
    await loadDaemonToken();
    expect(currentDaemonToken()).toBeNull();
  });

  it("tells on a re-read whether the token changed", async () => {
    expect(await rereadDaemonToken(null)).toBe(false);
    shell.file(tokenFile, token);
    expect(await rereadDaemonToken(null)).toBe(true);
    expect(await rereadDaemonToken(token)).toBe(false);
    shell.file(tokenFile, `${token}x`);
    expect(await rereadDaemonToken(token)).toBe(true);
    expect(currentDaemonToken()).toBe(`${token}x`);
  });
});
