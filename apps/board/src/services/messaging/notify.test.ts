// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../../bridge/testing/fake-shell";
import type { Message } from "./message";
import { notificationText, notifyOperator, osascriptArgs } from "./notify";

const message = (fields: Partial<Message> = {}): Message => ({
  id: "m1",
  kind: "info",
  status: "pending",
  target: { kind: "user" },
  title: "Job failed",
  body: "see the log",
  ...fields,
});

test("an empty body asks for a response only on a human-ack message", () => {
  expect(notificationText(message({ kind: "human-ack", body: "" }))).toEqual({ title: "Job failed", body: "needs your response" });
  expect(notificationText(message({ body: "" })).body).toBe("");
});

test("quotes and backslashes reach osascript escaped", () => {
  expect(osascriptArgs('Say "hi"', "a\\b")).toEqual(["-e", 'display notification "a\\\\b" with title "Say \\"hi\\""']);
});

describe("inside the desktop shell", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it("uses the notification plug-in on Linux and never osascript", async () => {
    shell.reply("plugin:notification|is_permission_granted", true).reply("plugin:notification|notify", null);
    await notifyOperator(message(), { platform: async () => "linux" });
    expect(shell.runs()).toEqual([]);
    expect(shell.callsOf("plugin:notification|notify")).toEqual([{ title: "Job failed", body: "see the log" }]);
  });

  it("asks for permission first and gives up quietly when refused", async () => {
    shell
      .reply("plugin:notification|is_permission_granted", false)
      .reply("plugin:notification|request_permission", "denied")
      .reply("plugin:notification|notify", null);
    await notifyOperator(message(), { platform: async () => "linux" });
    expect(shell.callsOf("plugin:notification|request_permission")).toHaveLength(1);
    expect(shell.callsOf("plugin:notification|notify")).toHaveLength(0);
  });

  it("tries osascript on macOS and falls back to the plug-in when it fails", async () => {
    shell.program("osascript", () => ({ code: 1 })).reply("plugin:notification|is_permission_granted", true).reply("plugin:notification|notify", null);
    await notifyOperator(message(), { platform: async () => "macos" });
    expect(shell.runs()[0]?.program).toBe("osascript");
    expect(shell.callsOf("plugin:notification|notify")).toHaveLength(1);
    shell.program("osascript", () => ({ code: 0 }));
    await notifyOperator(message(), { platform: async () => "macos" });
    expect(shell.callsOf("plugin:notification|notify")).toHaveLength(1);
  });

  it("swallows a refused notification", async () => {
    shell.refuse("plugin:notification|is_permission_granted", "not allowed");
    await expect(notifyOperator(message(), { platform: async () => "linux" })).resolves.toBeUndefined();
  });
});
