import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { ok } from "../../bridge/result";
import { settingsApps } from "../../services/settings/client";
import { defaultUsageConfig } from "../../services/usage/client";
import { UsageStatusProvider, type UsageReads } from "../../services/usage/status";
import { installFakeRunner, printed, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { SettingsView } from "./SettingsView";
import { settingsAnswer, settingsSchemas } from "./test-settings";

// Rendering a whole view is slow on a loaded machine; the default leaves no room.
vi.setConfig({ testTimeout: 15_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

function script(over: (app: string, args: string[]) => ScriptedRun | undefined = () => undefined) {
  for (const app of settingsApps) fake.on(app, ({ args }) => over(app, args) ?? settingsAnswer(app, args));
}

const usageReads: UsageReads = {
  getUsage: vi.fn(async () => ok([])),
  getConfig: vi.fn(async () => ok(defaultUsageConfig)),
  getDispatchSettings: vi.fn(async () => ok({})),
};
const view = () =>
  render(
    <UsageStatusProvider reads={usageReads}>
      <SettingsView />
    </UsageStatusProvider>,
  );
const toastTexts = () => getToasts().map((t) => `${t.kind}: ${t.message}`);

test("a write-only value is never in the page, and typing a new one saves it through settings set", async () => {
  script();
  const { container } = view();
  const row = await screen.findByText("Database URL");
  expect(container.innerHTML).not.toContain("hunter2");
  fireEvent.click(row);
  const field = screen.getByLabelText("Database URL");
  expect(field).toHaveAttribute("type", "password");
  expect(field).toHaveValue("");
  expect(screen.getByText("orlim settings set --database-url <redacted>")).toBeInTheDocument();
  fireEvent.change(field, { target: { value: "postgres://new" } });
  expect(screen.getByText(/Saving a resource target validates/)).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Save" }));
  await waitFor(() => expect(toastTexts()).toContain("success: Saved 1 change across 1 app"));
  expect(fake.argsOf("orlim").at(-1)).toEqual(["settings", "set", "--database-url", "postgres://new"]);
  expect(container.innerHTML).not.toContain("postgres://new");
});

test("exit 69 counts as saved and shows the program's reason as a warning", async () => {
  script((app, args) =>
    app === "dispatch" && args[1] === "set" ? { code: 69, stderr: "saved\nsettings set: restart refused,\nwork in flight\n" } : undefined,
  );
  view();
  fireEvent.click(await screen.findByText("Concurrent workers"));
  fireEvent.change(screen.getByLabelText("Concurrent workers"), { target: { value: "6" } });
  expect(screen.getByText("1 unsaved change across 1 app")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Save all" }));
  await waitFor(() => expect(toastTexts()).toContain("error: dispatch restart refused, work in flight"));
  expect(toastTexts()).toContain("success: Saved 1 change across 1 app");
  expect(screen.queryByText(/unsaved change/)).toBeNull();
});

test("a save the program fails shows its last error line, not its traceback, and keeps the typed value", async () => {
  const traceback = [
    "Traceback (most recent call last):",
    '  File "/opt/orlim/settings.py", line 88, in save',
    "    handle.write(text)",
    "OSError: [Errno 28] No space left on device: '/root/.orlim/dispatch/settings.json'",
    "",
  ].join("\n");
  script((app, args) => (app === "dispatch" && args[1] === "set" ? { code: 1, stderr: traceback } : undefined));
  view();
  fireEvent.click(await screen.findByText("Concurrent workers"));
  fireEvent.change(screen.getByLabelText("Concurrent workers"), { target: { value: "6" } });
  fireEvent.click(screen.getByRole("button", { name: "Save all" }));
  await waitFor(() =>
    expect(toastTexts()).toContain("error: dispatch settings not saved, OSError: [Errno 28] No space left on device: '/root/.orlim/dispatch/settings.json'"),
  );
  expect(toastTexts().some((t) => t.includes("Traceback"))).toBe(false);
  expect(screen.getByLabelText("Concurrent workers")).toHaveValue(6);
  expect(screen.getByText("1 unsaved change across 1 app")).toBeInTheDocument();
});

test("an invalid field stops the save before any program runs", async () => {
  script();
  view();
  fireEvent.click(await screen.findByText("Concurrent workers"));
  fireEvent.change(screen.getByLabelText("Concurrent workers"), { target: { value: "" } });
  fireEvent.click(screen.getByRole("button", { name: "Save all" }));
  expect(await screen.findByText("Concurrent workers: '' is not a number")).toBeInTheDocument();
  expect(toastTexts()).toContain("error: Settings not saved, 1 invalid field: dispatch.maxSlots");
  expect(fake.argsOf("dispatch").some((a) => a[1] === "set")).toBe(false);
});

test("when loads overlap, the newest request's answer is shown even if an older one arrives last", async () => {
  const releases: (() => void)[] = [];
  let round = 0;
  script();
  fake.on("dispatch", ({ args }) => {
    if (args[1] === "describe") return printed({ settings: settingsSchemas.dispatch });
    const mine = ++round;
    return new Promise<ScriptedRun>((resolve) => releases.push(() => resolve(printed({ maxSlots: mine === 1 ? 11 : 12 }))));
  });
  view();
  await waitFor(() => expect(releases).toHaveLength(1));
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await waitFor(() => expect(releases).toHaveLength(2));
  await act(async () => releases[1]?.());
  expect(await screen.findByText("12")).toBeInTheDocument();
  await act(async () => releases[0]?.());
  expect(screen.getByText("12")).toBeInTheDocument();
  expect(screen.queryByText("11")).toBeNull();
});

test("an app that fails to load is named and the others stay", async () => {
  script((app, args) => (app === "relay" && args[1] === "describe" ? { code: 2, stderr: "no such program" } : undefined));
  view();
  expect(await screen.findByText("relay settings failed to load, relay settings describe failed (exit 2): no such program")).toBeInTheDocument();
  expect(screen.getByText("Concurrent workers")).toBeInTheDocument();
});

test("a selected setting whose app fails on a refresh leaves the list alone; the next load brings back its detail and draft", async () => {
  let failing = false;
  script((app, args) => (app === "dispatch" && args[1] === "get" && failing ? { code: 1, stderr: "store locked" } : undefined));
  view();
  fireEvent.click(await screen.findByText("Concurrent workers"));
  fireEvent.change(screen.getByLabelText("Concurrent workers"), { target: { value: "6" } });
  failing = true;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText(/^dispatch settings failed to load, /)).toBeInTheDocument();
  expect(screen.queryByLabelText("Concurrent workers")).toBeNull();
  expect(screen.getByText("Database")).toBeInTheDocument();
  failing = false;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByLabelText("Concurrent workers")).toHaveValue(6);
  expect(screen.getByText("1 unsaved change across 1 app")).toBeInTheDocument();
});
