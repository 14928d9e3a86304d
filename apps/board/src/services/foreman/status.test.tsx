import { act, render } from "@testing-library/react";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { ForemanStatusProvider, useForemanStatus, type ForemanStatusValue } from "./status";

let fake: FakeCliRunner;
let restore: () => void;
let seen: ForemanStatusValue;

const green = { overall: "green", checkedAt: "t", services: { a: { green: true, detail: "ok" } } };
const starting = { overall: "red", checkedAt: "t", services: { a: { green: false, detail: "", state: "starting" } } };

function Probe() {
  seen = useForemanStatus();
  return null;
}

const checks = () => fake.argsOf("foreman").length;
const mount = async () => {
  render(
    <ForemanStatusProvider>
      <Probe />
    </ForemanStatusProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
};

beforeEach(() => {
  vi.useFakeTimers();
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => {
  restore();
  vi.useRealTimers();
});

it("checks at once, then every 15 s while settled and every second while a service starts", async () => {
  let answer: unknown = green;
  fake.on("foreman", () => printed(answer));
  await mount();
  expect(checks()).toBe(1);
  expect(seen.status).toEqual({ kind: "ready", report: green, refreshError: null });
  answer = starting;
  await act(() => vi.advanceTimersByTimeAsync(14_999));
  expect(checks()).toBe(1);
  await act(() => vi.advanceTimersByTimeAsync(1));
  expect(checks()).toBe(2);
  await act(() => vi.advanceTimersByTimeAsync(1000));
  expect(checks()).toBe(3);
});

it("keeps polling while the window is hidden", async () => {
  fake.on("foreman", () => printed(green));
  const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
  try {
    await mount();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(checks()).toBe(3);
  } finally {
    visibility.mockRestore();
  }
});

it("a failed first check is the error; a failed check after a good one keeps its report beside the failure; polling goes on slowly", async () => {
  let code = 64;
  fake.on("foreman", () => (code === 0 ? printed(green) : { code: 64, stderr: "" }));
  await mount();
  expect(seen.status).toEqual({ kind: "error", message: "foreman check failed: bad arguments" });
  code = 0;
  await act(() => vi.advanceTimersByTimeAsync(15_000));
  expect(seen.status).toEqual({ kind: "ready", report: green, refreshError: null });
  code = 64;
  await act(() => vi.advanceTimersByTimeAsync(15_000));
  expect(seen.status).toEqual({ kind: "ready", report: green, refreshError: "foreman check failed: bad arguments" });
  await act(() => vi.advanceTimersByTimeAsync(15_000));
  expect(checks()).toBe(4);
});

it("checks fail after a report with a starting service: the poll slows to 15 s, not the kept report's second", async () => {
  let failing = false;
  fake.on("foreman", () => (failing ? { code: 1, stderr: "failed to run orlim-foreman: spawn ENOENT" } : printed(starting)));
  await mount();
  failing = true;
  await act(() => vi.advanceTimersByTimeAsync(1000));
  expect(checks()).toBe(2);
  expect(seen.status).toMatchObject({ kind: "ready", refreshError: expect.stringContaining("ENOENT") });
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  expect(checks()).toBe(2);
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  expect(checks()).toBe(3);
});

it("runs one loop when the action flag changes during a check", async () => {
  let release: () => void = () => {};
  fake.on("foreman", async () => {
    await new Promise<void>((resolve) => {
      release = resolve;
    });
    return printed(green);
  });
  render(
    <ForemanStatusProvider>
      <Probe />
    </ForemanStatusProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(checks()).toBe(1);
  // The flag flips while the first check is still running.
  act(() => seen.setActionInFlight(true));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(checks()).toBe(1);
  fake.on("foreman", () => printed(green));
  await act(async () => release());
  await act(() => vi.advanceTimersByTimeAsync(0));
  // The new loop's check ran after the first one; from here one fast loop: one check per second, not two.
  expect(checks()).toBe(2);
  await act(() => vi.advanceTimersByTimeAsync(5000));
  expect(checks()).toBe(7);
  act(() => seen.setActionInFlight(false));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(checks()).toBe(8);
  await act(() => vi.advanceTimersByTimeAsync(14_999));
  expect(checks()).toBe(8);
});

it("a refresh asked during a check runs one more check after it and waits for that one", async () => {
  let answer: unknown = green;
  fake.on("foreman", () => printed(answer));
  await mount();
  await act(async () => {
    const a = seen.refresh();
    // An action changes the stack while the first check is out.
    answer = starting;
    const b = seen.refresh();
    const c = seen.refresh();
    await Promise.all([a, b, c]);
  });
  expect(checks()).toBe(3);
  expect(seen.status).toEqual({ kind: "ready", report: starting, refreshError: null });
});

it("refuses use outside the provider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow("useForemanStatus must be used within a ForemanStatusProvider");
});
