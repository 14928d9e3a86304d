import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import type { Schedule } from "../../services/scheduler/client";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { SchedulerView } from "./SchedulerView";

const once: Schedule = {
  id: "5c000000-0000-4000-8000-000000000003",
  name: "release notes",
  label: "release notes",
  caller: "board",
  kind: "once",
  status: "completed",
  priority: 3,
  owner: "operator",
  runAt: "2020-03-04T05:06:07.000Z",
  payload: { kind: "worker", payload: { prompt: "Draft the release notes." } },
};
const fast: Schedule = { ...once, id: "5c000000-0000-4000-8000-000000000004", name: "fast", label: "fast", kind: "interval", status: "active", runAt: null, intervalMs: 1500 };
const system: Schedule = { ...fast, id: "5c000000-0000-4000-8000-000000000005", name: "sweep", label: "sweep", owner: "system" };

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
  // After the fetch above, which answers every other request.
  installFakeEventSource();
  ({ fake, restore } = installFakeRunner());
  fake.on("scheduler", ({ args }) => {
    if (args[0] === "list") return { stdout: `${JSON.stringify([once, fast, system])}\n` };
    if (args[0] === "history") return { stdout: "[]\n" };
    return { stdout: '{"id":"x"}\n' };
  });
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
});

const view = () =>
  render(
    <NavigationProvider navigate={vi.fn()} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <SchedulerView />
    </NavigationProvider>,
  );

async function openEdit(label: string) {
  view();
  fireEvent.click(await screen.findByText(label));
  const detail = screen.getByLabelText("Schedule detail");
  await within(detail).findByText("No runs yet.");
  fireEvent.click(within(detail).getByText("Edit"));
}

test("editing only the name of a finished one-time schedule sends no trigger, so nothing is re-armed", async () => {
  await openEdit("release notes");
  const at = screen.getByLabelText("Date and time") as HTMLInputElement;
  expect(at.value).toMatch(/:07(\.000)?$/);
  fireEvent.change(screen.getByPlaceholderText("nightly review"), { target: { value: "notes" } });
  fireEvent.click(screen.getByText("Save changes"));
  await act(async () => {});
  expect(fake.argsOf("scheduler")).toContainEqual(["update", once.id, "--name", "notes"]);
});

test("a changed one-time trigger is sent as typed, a past one too: the scheduler judges it", async () => {
  await openEdit("release notes");
  fireEvent.change(screen.getByLabelText("Date and time"), { target: { value: "2020-03-04T05:06:08" } });
  fireEvent.click(screen.getByText("Save changes"));
  await act(async () => {});
  expect(fake.argsOf("scheduler")).toContainEqual(["update", once.id, "--name", "release notes", "--at", new Date("2020-03-04T05:06:08").toISOString()]);
});

test("an untouched 1500 ms interval is offered exactly as stored and not sent back", async () => {
  await openEdit("fast");
  expect((screen.getByLabelText("Interval") as HTMLInputElement).value).toBe("1500ms");
  fireEvent.click(screen.getByText("Save changes"));
  await act(async () => {});
  expect(fake.argsOf("scheduler")).toContainEqual(["update", fast.id, "--name", "fast"]);
});

test("a system schedule offers neither Edit nor Delete, and both toggles off says so", async () => {
  view();
  fireEvent.click(await screen.findByText("sweep"));
  const detail = screen.getByLabelText("Schedule detail");
  expect(within(detail).queryByText("Edit")).toBeNull();
  expect(within(detail).queryByText("Delete")).toBeNull();
  expect(within(detail).getByText("Disable")).toBeInTheDocument();
  fireEvent.click(screen.getByTitle("Hide system schedules"));
  fireEvent.click(screen.getByTitle("Hide user schedules"));
  expect(screen.getByText("No schedules match the current filters, toggle System / User back on.")).toBeInTheDocument();
});

test("a failed list shows the failure in place", async () => {
  fake.answer("scheduler", { code: 2, stderr: "database locked" });
  view();
  expect(await screen.findByText("scheduler list failed, scheduler list failed (exit 2): database locked")).toBeInTheDocument();
});

test("a sequence schedule takes its input from the sequence's own input form", async () => {
  const review = {
    name: "review",
    entry: "a",
    parallelism: "serial",
    version: 1,
    steps: [],
    inputJsonSchema: { type: "object", properties: { topic: { type: "string" } }, required: ["topic"] },
  };
  fake.on("sequence", ({ args }) => (args[0] === "list" ? { stdout: `${JSON.stringify([review])}\n` } : { code: 2 }));
  view();
  fireEvent.click(await screen.findByText("New schedule"));
  fireEvent.change(screen.getByLabelText("Task"), { target: { value: "sequence-start" } });
  await screen.findByRole("option", { name: "review" });
  fireEvent.change(screen.getByLabelText("Sequence"), { target: { value: "review" } });
  expect(screen.queryByRole("textbox", { name: "Input" })).toBeNull();
  fireEvent.change(await screen.findByLabelText(/^topic/), { target: { value: "flaky tests" } });
  fireEvent.click(screen.getByText("Create schedule"));
  await act(async () => {});
  const create = fake.argsOf("scheduler").find((a) => a[0] === "schedule");
  expect(create?.slice(create.indexOf("--sequence"), create.indexOf("--sequence") + 4)).toEqual(["--sequence", "review", "--input", '{"topic":"flaky tests"}']);
});

test("a sequence's definition read again after its input form is shown is the one the form uses", async () => {
  const review = { name: "review", entry: "a", parallelism: "serial", version: 1, steps: [] };
  const described = { ...review, version: 2, inputJsonSchema: { type: "object", properties: { topic: { type: "string" } } } };
  let listed: object = review;
  fake.on("sequence", ({ args }) => (args[0] === "list" ? { stdout: `${JSON.stringify([listed])}\n` } : { code: 2 }));
  view();
  fireEvent.click(await screen.findByText("New schedule"));
  fireEvent.change(screen.getByLabelText("Task"), { target: { value: "sequence-start" } });
  await screen.findByRole("option", { name: "review" });
  fireEvent.change(screen.getByLabelText("Sequence"), { target: { value: "review" } });
  expect(await screen.findByLabelText("Sequence input (JSON)")).toBeInTheDocument();
  listed = described;
  fireEvent.change(screen.getByLabelText("Task"), { target: { value: "worker" } });
  fireEvent.change(screen.getByLabelText("Task"), { target: { value: "sequence-start" } });
  fireEvent.change(await screen.findByLabelText(/^topic/), { target: { value: "flaky tests" } });
  fireEvent.click(screen.getByText("Create schedule"));
  await act(async () => {});
  const create = fake.argsOf("scheduler").find((a) => a[0] === "schedule");
  expect(create?.slice(create.indexOf("--input"), create.indexOf("--input") + 2)).toEqual(["--input", '{"topic":"flaky tests"}']);
});

test("Refresh is busy while the read it asked for is out, and only then", async () => {
  let release: (() => void) | null = null;
  view();
  await screen.findByText("release notes");
  const refresh = screen.getByRole("button", { name: "Refresh" });
  expect(refresh.querySelector(".animate-spin")).toBeNull();
  fake.on("scheduler", ({ args }) =>
    args[0] === "list" ? new Promise((r) => (release = () => r({ stdout: `${JSON.stringify([once])}\n` }))) : { stdout: "[]\n" },
  );
  fireEvent.click(refresh);
  await vi.waitFor(() => expect(release).not.toBeNull());
  expect(refresh.querySelector(".animate-spin")).not.toBeNull();
  await act(async () => release!());
  await vi.waitFor(() => expect(screen.queryByText("fast")).toBeNull());
  expect(refresh.querySelector(".animate-spin")).toBeNull();
});
