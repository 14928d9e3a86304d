// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { daemonEventsUrl, daemonPort, loadDaemonPorts, parsePortOverride } from "./ports";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

describe("port overrides", () => {
  it.each([
    ["9800", 9800],
    [" 9800 ", 9800],
    ["1", 1],
    ["65535", 65535],
    ["", null],
    ["abc", null],
    ["-1", null],
    ["0", null],
    ["65536", null],
    ["9800.5", null],
    ["1e4", null],
    [null, null],
    [9800, null],
  ])("%j reads as %j", (reply, expected) => {
    expect(parsePortOverride(reply)).toBe(expected);
  });

  it("asks for each daemon and keeps the default where the override is unusable or refused", async () => {
    const replies: Record<string, unknown> = { messaging: "9800", dispatch: "abc", scheduler: null };
    shell.on("orlim_daemon_port_override", ({ daemon }) => {
      if (daemon === "sequence") throw "config.json is unreadable";
      return replies[daemon as string];
    });
    await loadDaemonPorts();
    expect(shell.callsOf("orlim_daemon_port_override").map((a) => a.daemon).sort()).toEqual([
      "dispatch",
      "messaging",
      "scheduler",
      "sequence",
    ]);
    expect([daemonPort("dispatch"), daemonPort("scheduler"), daemonPort("sequence"), daemonPort("messaging")]).toEqual([
      9790, 9791, 9792, 9800,
    ]);
    expect(daemonEventsUrl("messaging", "tok")).toBe("http://127.0.0.1:9800/events?token=tok");
  });
});

describe("daemonEventsUrl", () => {
  beforeEach(async () => {
    shell.reply("orlim_daemon_port_override", null);
    await loadDaemonPorts();
  });

  it.each([
    [{ jobId: "j1" }, "tok", "http://127.0.0.1:9790/events?jobId=j1&token=tok"],
    [{ jobId: "j1" }, null, "http://127.0.0.1:9790/events?jobId=j1"],
    [{ jobId: "j1" }, "", "http://127.0.0.1:9790/events?jobId=j1"],
    [{}, null, "http://127.0.0.1:9790/events"],
    [{ token: "old", jobId: "j1" }, "tok", "http://127.0.0.1:9790/events?token=tok&jobId=j1"],
    [{ jobId: undefined }, "a+b/c", "http://127.0.0.1:9790/events?token=a%2Bb%2Fc"],
  ])("with %j and token %j", (extra, token, expected) => {
    expect(daemonEventsUrl("dispatch", token, extra)).toBe(expected);
  });
});
