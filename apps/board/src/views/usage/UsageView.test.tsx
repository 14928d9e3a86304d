import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { ok } from "../../bridge/result";
import { defaultUsageConfig } from "../../services/usage/client";
import type { UsageSnapshot } from "../../services/usage/meters";
import { UsageStatusProvider, type UsageReads } from "../../services/usage/status";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { NavigationProvider } from "../navigation";
import { UsageView } from "./UsageView";

// Rendering a whole view is slow on a loaded machine; the default leaves no room.
vi.setConfig({ testTimeout: 15_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const claude: UsageSnapshot = {
  provider: "claude",
  ok: true,
  polledAt: new Date().toISOString(),
  attemptedAt: new Date().toISOString(),
  error: null,
  meters: [
    { id: "five_hour", label: "5h", utilization: 0.42, resetsAt: null },
    { id: "extra", label: "Extra", utilization: 0.1, resetsAt: null },
  ],
  headroom: { budgetMeterId: "extra", beyondLimit: false, available: true, detail: null },
};
const gemini: UsageSnapshot = { provider: "gemini", ok: false, polledAt: null, attemptedAt: new Date().toISOString(), error: "<b>502</b>", meters: [] };

function view(snapshots: UsageSnapshot[], dispatch: object = {}) {
  const reads: UsageReads = {
    getUsage: vi.fn(async () => ok(snapshots)),
    getConfig: vi.fn(async () => ok(defaultUsageConfig)),
    getDispatchSettings: vi.fn(async () => ok(dispatch)),
  };
  const navigate = vi.fn();
  render(
    <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <UsageStatusProvider reads={reads}>
        <UsageView />
      </UsageStatusProvider>
    </NavigationProvider>,
  );
  return { reads, navigate };
}

test("providers show their admission, meters by group and a failing poll's state", async () => {
  const { navigate } = view([claude, gemini]);
  expect(await screen.findByText("claude")).toBeInTheDocument();
  expect(screen.getByText("Included usage")).toBeInTheDocument();
  expect(screen.getAllByText("controlling meter")).toHaveLength(1);
  expect(screen.getByText(/never polled successfully · last attempt/)).toBeInTheDocument();
  expect(screen.getByText("Last attempt failed: 502")).toBeInTheDocument();
  expect(screen.getByText("No meters reported.")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Manage admission policy" }));
  expect(navigate).toHaveBeenCalledWith("settings");
});

test("under policy disabled every provider is Ungated and the meters are informational", async () => {
  view([claude], { usageGatePolicy: "disabled" });
  expect(await screen.findByText("Ungated")).toBeInTheDocument();
  expect(screen.getByText("All usage meters are informational.")).toBeInTheDocument();
  expect(screen.queryByText("controlling meter")).toBeNull();
});

test("no snapshots is the empty state", async () => {
  view([]);
  expect(await screen.findByText("No harnesses enabled")).toBeInTheDocument();
});

test("Poll now polls, toasts and refreshes the usage status itself", async () => {
  fake.answer("usage", printed([claude]));
  const { reads } = view([claude]);
  await screen.findByText("claude");
  const before = vi.mocked(reads.getUsage).mock.calls.length;
  fireEvent.click(screen.getByRole("button", { name: "Poll now" }));
  await waitFor(() => expect(getToasts().map((t) => t.message)).toContain("usage polled, 1 provider refreshed"));
  await waitFor(() => expect(vi.mocked(reads.getUsage).mock.calls.length).toBe(before + 1));
  expect(fake.last()?.args).toEqual(["poll"]);
  await waitFor(() => expect(screen.getByRole("button", { name: "Poll now" })).toBeEnabled());
});
