import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { Toasts } from "../../ui/Toasts";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { ForemanView } from "./ForemanView";
import { foremanDown } from "../../services/foreman/client";

// The real client, with a way to make one call throw.
vi.mock("../../services/foreman/client", async (original) => {
  const actual = await original<typeof import("../../services/foreman/client")>();
  return { ...actual, foremanDown: vi.fn(actual.foremanDown) };
});

let fake: FakeCliRunner;
let restore: () => void;

const report = {
  overall: "red",
  checkedAt: "2026-12-16T00:00:00Z",
  services: {
    dispatch: { green: true, detail: "ok 1200ms ago", startedAt: "2026-12-16T00:00:00Z" },
    messaging: { green: false, detail: "connection refused" },
  },
  supervisor: { running: true, pid: 42 },
};
const upReport = { started: ["messaging"], alreadyGreen: ["dispatch"], failed: [{ name: "sequence", detail: "port in use" }], skipped: [] };

beforeEach(() => {
  vi.useFakeTimers();
  ({ fake, restore } = installFakeRunner());
  fake.on("foreman", ({ args }) => (args[0] === "check" ? printed(report, { code: 1 }) : printed(upReport, { code: 1 })));
});
afterEach(() => {
  restore();
  vi.useRealTimers();
});

const mount = async () => {
  render(
    <ForemanStatusProvider>
      <ForemanView />
      <Toasts />
    </ForemanStatusProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
};

it("lists the services in report order and opens a service's detail", async () => {
  await mount();
  const rows = screen.getAllByTestId("foreman-service-row");
  expect(rows.map((r) => r.dataset.service)).toEqual(["dispatch", "messaging"]);
  expect(rows.map((r) => r.dataset.state)).toEqual(["green", "red"]);
  expect(screen.getByTestId("foreman-headline")).toHaveTextContent("1 of 2 down: messaging");
  fireEvent.keyDown(rows[1]!, { key: "Enter" });
  const detail = screen.getByTestId("foreman-service-detail");
  expect(within(detail).getByText("connection refused")).toBeInTheDocument();
  fireEvent.click(within(detail).getByRole("button", { name: "Close service detail" }));
  expect(screen.queryByTestId("foreman-service-detail")).toBeNull();
});

it("an up that leaves a service failed is reported as failed, then the report is read again", async () => {
  await mount();
  const checksBefore = fake.argsOf("foreman").filter((a) => a[0] === "check").length;
  fireEvent.click(screen.getByRole("button", { name: "Up" }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(fake.argsOf("foreman")).toContainEqual(["up"]);
  const outcome = screen.getByTestId("foreman-outcome");
  expect(outcome.dataset.outcome).toBe("failed");
  expect(within(outcome).getByText("up result")).toBeInTheDocument();
  expect(within(outcome).getByText("sequence, port in use")).toBeInTheDocument();
  expect(screen.getByText("Up, 1 started, 1 already green, 1 failed")).toBeInTheDocument();
  expect(fake.argsOf("foreman").filter((a) => a[0] === "check").length).toBeGreaterThan(checksBefore);
});

it("stopping the supervisor asks first and runs the stop once confirmed", async () => {
  fake.answer("orlim", { stdout: "stopped\n" });
  await mount();
  fireEvent.click(screen.getByTestId("supervisor-pill"));
  expect(fake.argsOf("orlim")).toEqual([]);
  // The press that asked cannot also answer: a click at once confirms nothing.
  fireEvent.click(screen.getByRole("button", { name: "Confirm supervisor stop" }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(fake.argsOf("orlim")).toEqual([]);
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Confirm supervisor stop" }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(fake.argsOf("orlim")).toEqual([["supervisor", "stop"]]);
  expect(screen.getByText("Supervisor stopped")).toBeInTheDocument();
});

it("a failed check shows its message and keeps the stack buttons", async () => {
  fake.on("foreman", () => ({ code: 64, stderr: "bad flag" }));
  await mount();
  expect(screen.getByRole("alert")).toHaveTextContent("foreman check failed, foreman check failed: bad flag");
  expect(screen.getByRole("button", { name: "Up" })).toBeEnabled();
});

it("an action that throws still ends in the error outcome and its toast", async () => {
  vi.mocked(foremanDown).mockRejectedValueOnce(new Error("runner went away"));
  await mount();
  fireEvent.click(screen.getByRole("button", { name: "Down" }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.getByTestId("foreman-outcome").dataset.outcome).toBe("error");
  expect(screen.getAllByText("Down failed, runner went away").length).toBeGreaterThan(0);
  expect(screen.getByRole("button", { name: "Down" })).toBeEnabled();
});
