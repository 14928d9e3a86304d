// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { createElement } from "react";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { createDeepLinkRouter, startDeepLinkRouting, useDeepLinks, type DeepLinkNavigate, type DeepLinkNotices } from "./routing";

let shell: FakeShell;
let log: string[];
let frames: (() => void)[];
let clock: number;
const navigate: DeepLinkNavigate = (view, intent) => log.push(`navigate ${view} ${intent.id}`);
let nextNotice = 1;
const notices: DeepLinkNotices = {
  error: (message) => {
    log.push(`toast ${message}`);
    return nextNotice++;
  },
  dismiss: (id) => log.push(`dismiss ${id}`),
  standsMs: 4000,
};
// Frames are drawn when the test says.
const schedule = (run: () => void) => {
  frames.push(run);
  return () => (frames = frames.filter((f) => f !== run));
};
const frame = () => {
  const due = frames;
  frames = [];
  for (const run of due) run();
};
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  log = [];
  frames = [];
  clock = 0;
  nextNotice = 1;
  shell = installFakeShell().reply("plugin:deep-link|get_current", null);
});
afterEach(() => shell.uninstall());

describe("deep-link routing", () => {
  it("handles the links of one event in order, good and bad", async () => {
    startDeepLinkRouting(navigate, notices, schedule);
    await settle();
    shell.emit("deep-link://new-url", ["orlim://dispatch/job/j1", "orlim://sequence/run/a/b"]);
    frame();
    expect(log).toEqual([
      "navigate dispatch j1",
      "toast Board cannot open that link: orlim://sequence/run/ takes one id, not a path (orlim://sequence/run/a/b)",
    ]);
  });

  it("opens the links the board was started with, after listening has started", async () => {
    shell.reply("plugin:deep-link|get_current", ["orlim://sequence/run/r1"]);
    startDeepLinkRouting(navigate, notices, schedule);
    await settle();
    frame();
    expect(log).toEqual(["navigate sequence r1"]);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:deep-link|get_current"]);
  });

  it("still asks for the start-up links when listening fails", async () => {
    shell.failListen("event plug-in not granted").reply("plugin:deep-link|get_current", ["orlim://dispatch/job/j2"]);
    startDeepLinkRouting(navigate, notices, schedule);
    await settle();
    frame();
    expect(log).toEqual(["toast Board could not read orlim:// links: event plug-in not granted", "navigate dispatch j2"]);
  });

  it("shows a long refused link by its first 119 characters", async () => {
    startDeepLinkRouting(navigate, notices, schedule);
    await settle();
    const link = `orlim://dispatch/job/-${"a".repeat(478)}`;
    shell.emit("deep-link://new-url", [link]);
    frame();
    expect(log[0]).toMatch(/^toast Board cannot open that link: ".+" is not a job id \(orlim:\/\/dispatch\/job\/-a+…\)$/);
    expect(log[0]).toContain(`(${link.slice(0, 119)}…)`);
  });

  it("does nothing outside the desktop shell", async () => {
    shell.uninstall();
    startDeepLinkRouting(navigate, notices, schedule)();
    await settle();
    expect(log).toEqual([]);
  });

  it("stops listening when the hook unmounts, also when listening started only afterwards", async () => {
    function Probe() {
      useDeepLinks(navigate, notices);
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

describe("a flood of links", () => {
  const router = () => createDeepLinkRouter(navigate, notices, { schedule, now: () => clock });

  it("navigates once a frame, to the newest good link, and says the refused ones in one notice", () => {
    const links = router();
    for (let i = 1; i <= 5; i++) links.take([`orlim://dispatch/job/j${i}`, `orlim://dispatch/job/-${i}`]);
    links.take(["orlim://sequence/run/r9"]);
    expect(log).toEqual([]);
    frame();
    expect(log).toEqual(["navigate sequence r9", 'toast Board cannot open 5 links; the last: "-5" is not a job id (orlim://dispatch/job/-5)']);
  });

  it("links refused while the notice stands join it; past its time a refused link is counted anew, in place of the notice before, which a busy page may still show", () => {
    const links = router();
    links.take(["orlim://dispatch/job/-1"]);
    frame();
    clock = 3000;
    links.take(["orlim://dispatch/job/-2", "orlim://dispatch/job/-3"]);
    frame();
    clock = 9000;
    links.take(["orlim://dispatch/job/-4"]);
    frame();
    expect(log).toEqual([
      'toast Board cannot open that link: "-1" is not a job id (orlim://dispatch/job/-1)',
      "dismiss 1",
      'toast Board cannot open 3 links; the last: "-3" is not a job id (orlim://dispatch/job/-3)',
      "dismiss 2",
      'toast Board cannot open that link: "-4" is not a job id (orlim://dispatch/job/-4)',
    ]);
  });
});
