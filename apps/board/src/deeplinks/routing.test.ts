// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { createElement } from "react";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { startDeepLinkRouting, useDeepLinks, type DeepLinkNavigate } from "./routing";

let shell: FakeShell;
let log: string[];
const navigate: DeepLinkNavigate = (view, intent) => log.push(`navigate ${view} ${intent.id}`);
const showError = (message: string) => log.push(`toast ${message}`);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  log = [];
  shell = installFakeShell().reply("plugin:deep-link|get_current", null);
});
afterEach(() => shell.uninstall());

describe("deep-link routing", () => {
  it("handles the links of one event in order, good and bad", async () => {
    startDeepLinkRouting(navigate, showError);
    await settle();
    shell.emit("deep-link://new-url", ["orlim://dispatch/job/j1", "orlim://sequence/run/a/b"]);
    expect(log).toEqual([
      "navigate dispatch j1",
      "toast Board cannot open that link: orlim://sequence/run/ takes one id, not a path (orlim://sequence/run/a/b)",
    ]);
  });

  it("opens the links the board was started with, after listening has started", async () => {
    shell.reply("plugin:deep-link|get_current", ["orlim://sequence/run/r1"]);
    startDeepLinkRouting(navigate, showError);
    await settle();
    expect(log).toEqual(["navigate sequence r1"]);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:deep-link|get_current"]);
  });

  it("still asks for the start-up links when listening fails", async () => {
    shell.failListen("event plug-in not granted").reply("plugin:deep-link|get_current", ["orlim://dispatch/job/j2"]);
    startDeepLinkRouting(navigate, showError);
    await settle();
    expect(log).toEqual(["toast Board could not read orlim:// links: event plug-in not granted", "navigate dispatch j2"]);
  });

  it("shows a long refused link by its first 119 characters", async () => {
    startDeepLinkRouting(navigate, showError);
    await settle();
    const link = `orlim://dispatch/job/-${"a".repeat(478)}`;
    shell.emit("deep-link://new-url", [link]);
    expect(log[0]).toMatch(/^toast Board cannot open that link: ".+" is not a job id \(orlim:\/\/dispatch\/job\/-a+…\)$/);
    expect(log[0]).toContain(`(${link.slice(0, 119)}…)`);
  });

  it("does nothing outside the desktop shell", async () => {
    shell.uninstall();
    startDeepLinkRouting(navigate, showError)();
    await settle();
    expect(log).toEqual([]);
  });

  it("stops listening when the hook unmounts, also when listening started only afterwards", async () => {
    function Probe() {
      useDeepLinks(navigate, showError);
      return null;
    }
    const view = render(createElement(Probe));
    view.unmount();
    await settle();
    expect(shell.listening("deep-link://new-url")).toBe(0);
    shell.emit("deep-link://new-url", ["orlim://dispatch/job/j1"]);
    expect(log).toEqual([]);
  });
});
