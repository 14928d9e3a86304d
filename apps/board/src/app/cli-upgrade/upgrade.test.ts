import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { readQuiescence } from "../../services/quiescence/client";
import { quiescenceButtons } from "./quiescence";
import { upgradeAnswers } from "./upgrade";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const blocker = (kind: string, detail: string) => ({ kind, count: 1, detail });

describe("readQuiescence and its buttons", () => {
  it.each([
    [
      "exit 68 with two blockers",
      printed({ quiet: false, blockers: [blocker("dispatch", "2 jobs running"), blocker("sequence", "1 run")] }, { code: 68 }),
      { update: false, force: true, recheck: true, forceLabel: "Update anyway, interrupting it", summary: "In flight: 2 jobs running, 1 run." },
    ],
    [
      "exit 0, quiet",
      printed({ quiet: true, blockers: [] }),
      { update: true, force: false, recheck: false, summary: "Nothing is in flight. Updating now interrupts nothing." },
    ],
    [
      "quiet with a blocker is refused",
      printed({ quiet: true, blockers: [blocker("dispatch", "x")] }),
      { force: true, forceLabel: "Update anyway, without the check", summary: expect.stringMatching(/^In flight: could not read what is in flight: orlim update --quiescence printed an unrecognised report/) },
    ],
    [
      "exit 2 without error output",
      { code: 2, stdout: "", stderr: "" },
      { summary: "In flight: could not read what is in flight: orlim update --quiescence exited with code 2." },
    ],
    [
      "a program that did not start",
      { code: null, stdout: "", stderr: "no such program" },
      { summary: "In flight: could not read what is in flight: no such program." },
    ],
  ])("%s", async (_name, run, buttons) => {
    fake.on("orlim", () => run);
    expect(quiescenceButtons(await readQuiescence())).toMatchObject(buttons);
    expect(fake.calls[0]?.args).toEqual(["update", "--quiescence", "--json"]);
  });

  it("while being read, only waits", () => {
    expect(quiescenceButtons(null)).toMatchObject({ update: false, force: false, recheck: false, summary: "Checking what is in flight…" });
  });
});

describe("upgradeAnswers", () => {
  const q = (id: string, kind: string, extra: object) => ({ id, group: "g", label: id, prompt: "", reason: "", available: true, kind, ...extra });
  const catalog = JSON.stringify({
    kind: "setup-questions",
    version: 1,
    questions: [
      q("tmux", "confirm", { default: true }),
      q("db.target", "choose", { default: "local", options: [{ value: "local", label: "L" }] }),
      q("db.url", "text", { input: "url", default: "x", askedWhen: { id: "db.target", equals: "local" } }),
      q("ollama.host", "text", { input: "url", default: "h" }),
      q("channel", "choose", { default: "stable", options: [{ value: "stable", label: "S" }], available: false }),
    ],
  });
  const report = (items: unknown[]) => JSON.stringify({ kind: "setup-report", version: 1, items, deferred: [] });

  it("answers every question for an upgrade, keeps the targets and restarts the services", async () => {
    const sent: unknown[] = [];
    const outcome = await upgradeAnswers({
      questions: async () => catalog,
      provision: async (options) => (sent.push(options), report([{ id: "cli", outcome: "installed" }])),
    });
    expect(outcome).toEqual({ ok: true });
    expect(sent).toEqual([{ answers: { tmux: false, channel: "stable" }, restartServices: true, keepTargets: true }]);
  });

  it.each([
    ["a restart failure", () => Promise.reject("orlim setup restart failed after installation"), { stage: "restarting" }],
    ["an install failure", () => Promise.reject("orlim setup exited 1"), { stage: "installing", message: "orlim setup exited 1" }],
  ])("%s is not a success", async (_name, provision, failure) => {
    expect(await upgradeAnswers({ questions: async () => catalog, provision })).toMatchObject({ ok: false, ...failure });
  });

  // The setup report is not examined: whatever the run printed, a run that resolved is the upgrade done.
  it.each([
    ["items setup did or skipped", async () => report([{ id: "cli", outcome: "installed" }, { id: "tmux", outcome: "skipped" }])],
    ["a run that printed no report", async () => null],
    ["a report naming a component that did not install", async () => report([{ id: "tmux", outcome: "failed" }])],
    ["an empty report", async () => report([])],
  ])("%s is a success", async (_name, provision) => {
    expect(await upgradeAnswers({ questions: async () => catalog, provision })).toEqual({ ok: true });
  });

  it("an unreadable catalog fails before anything runs", async () => {
    let ran = false;
    const outcome = await upgradeAnswers({ questions: async () => "nope", provision: async () => ((ran = true), null) });
    expect(outcome).toMatchObject({ ok: false, stage: "installing", message: expect.stringMatching(/^orlim setup --questions printed no usable output/) });
    expect(ran).toBe(false);
  });
});
