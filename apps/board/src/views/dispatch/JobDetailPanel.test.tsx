import { act, fireEvent, render, screen } from "@testing-library/react";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { JobDetailPanel, type DirectivesState } from "./JobDetailPanel";

const openPath = vi.hoisted(() => vi.fn<(path: string) => Promise<void>>());
vi.mock("../../backend/open-path", () => ({ openPath }));

const ID = "a1000000-0000-4000-8000-000000000001";
const job = (fields: Partial<DispatchJob> = {}): DispatchJob => ({ id: ID, status: "success", eventLogPath: "/logs/job.ndjson", ...fields });

let fake: FakeCliRunner;
let restore: () => void;
let requests: { url: string; method: string }[];
beforeEach(() => {
  installFakeEventSource();
  ({ fake, restore } = installFakeRunner());
  fake.answer("directives", { code: 67, stderr: "no snapshot for this job" });
  requests = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = String(input);
      requests.push({ url, method: init.method ?? "GET" });
      if (url.includes("/logs")) return jsonResponse(200, [{ seq: 1, type: "log", t: "t1", line: "warming up" }]);
      if (url.endsWith("/cancel")) return jsonResponse(200, { id: ID, status: "success", alreadyTerminal: true });
      return jsonResponse(404, { error: "no" });
    }),
  );
  openPath.mockReset();
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
});

const show = (j: DispatchJob, directivesState?: DirectivesState) =>
  render(<JobDetailPanel job={j} onClose={() => {}} directivesState={directivesState} />);

test("opening a log goes through the native open command with the derived path, and shows its refusal", async () => {
  openPath.mockRejectedValueOnce(new Error("refusing to open /logs/job.stderr.log: an executable"));
  show(job());
  fireEvent.click(screen.getByText("stderr log"));
  expect(openPath).toHaveBeenCalledWith("/logs/job.stderr.log");
  expect(await screen.findByText("could not open /logs/job.stderr.log: refusing to open /logs/job.stderr.log: an executable")).toBeInTheDocument();
  fireEvent.click(screen.getByText("event log"));
  expect(openPath).toHaveBeenLastCalledWith("/logs/job.ndjson");
});

test("a finished job without logs says so and offers no log buttons", async () => {
  show(job({ eventLogPath: undefined }));
  expect(screen.queryByText("event log")).toBeNull();
  expect(screen.getByText("No worker logs recorded for this job.")).toBeInTheDocument();
  expect(await screen.findByText("warming up")).toBeInTheDocument();
});

test("cancel is confirmed by a second click and reports an already finished job", async () => {
  show(job({ status: "running", startedAt: "2030-01-01T00:00:00Z" }));
  fireEvent.click(screen.getByText("Cancel job"));
  expect(requests.some((r) => r.url.endsWith("/cancel"))).toBe(false);
  await afterConfirmPause();
  fireEvent.click(screen.getByText("Confirm cancel job?"));
  await act(async () => {});
  expect(requests.filter((r) => r.url.endsWith(`/jobs/${ID}/cancel`) && r.method === "POST")).toHaveLength(1);
  expect(getToasts().at(-1)?.message).toBe("Job already success");
});

test.each<[DirectivesState, string]>([
  [{ kind: "loading" }, "Loading received directives…"],
  [{ kind: "unavailable", message: "directives received printed an unrecognised report" }, "No received directive snapshot is available: directives received printed an unrecognised report"],
  [{ kind: "ready", manifest: { version: 1, provider: "codex", root: "/r", home: "/h", error: "gone" } }, "Directive snapshot unavailable: gone"],
  [{ kind: "ready", manifest: { version: 1, provider: "codex", root: "/r", home: "/h", layers: [{ layer: "global", files: [] }] } }, "Snapshot recorded with no directive files."],
])("directives %j", async (state, text) => {
  show(job(), state);
  expect(screen.getByText(text)).toBeInTheDocument();
  await screen.findByText("warming up");
});

test("the panel reads the directive snapshot for its job", async () => {
  show(job());
  expect(await screen.findByText(/No received directive snapshot is available: .*no snapshot for this job/)).toBeInTheDocument();
  expect(fake.argsOf("directives")).toEqual([["received", ID]]);
});

test("a snapshot with files is shown as the received directives", async () => {
  const manifest = {
    version: 1 as const,
    provider: "codex" as const,
    root: "/r",
    home: "/h",
    layers: [{ layer: "project" as const, files: [{ path: "/r/AGENTS.md", content: "x", delivery: "seeded" as const }] }],
  };
  show(job(), { kind: "ready", manifest });
  expect(screen.getByRole("region", { name: "Received directives" })).toHaveTextContent("/r/AGENTS.md");
  await screen.findByText("warming up");
});

test.each([
  ["queued", true],
  ["running", true],
  ["success", false],
  ["crashed", false],
  ["cancelled", false],
])("a %s job offers a terminal: %s", async (status, offered) => {
  show(job({ status }));
  expect(screen.queryByText("open terminal") !== null).toBe(offered);
  await act(async () => {});
});
