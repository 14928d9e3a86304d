import { Activity } from "react";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeRunner, printed, written, type FakeCliRunner } from "../services/testing/fake-runner";
import { getToasts } from "../ui/toast-store";
import { JobQuestions, secondsLeft } from "./JobQuestions";

// Several clicks and keystrokes each: room for a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  vi.setSystemTime(new Date("2026-12-16T04:00:00Z"));
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => {
  restore();
  vi.useRealTimers();
});

const three = [0, 1, 2].map((i) => ({ question: `Q${i}?`, options: [{ label: `yes ${i}` }, { label: `no ${i}` }] }));
const set = (id: string, contract: string, expiresAt = "2026-12-16T04:01:00Z") => ({
  id,
  jobId: "j1",
  status: "open",
  askedAt: "2026-12-16T03:59:00Z",
  expiresAt,
  contract,
  questions: three,
});

let open: unknown[] = [];
const relay = () => fake.argsOf("relay");
function script(answer = () => printed({ answered: true })) {
  fake.on("relay", (call) => (call.args[0] === "questions" ? written(open) : answer()));
}

test("a bare set sends with one pick; the answer goes out as compact picks and polls again", async () => {
  open = [set("q1", "bare")];
  script();
  render(<JobQuestions jobId="j1" live />);
  const send = await screen.findByRole("button", { name: "Send answer" });
  expect(screen.getByText("60s left")).toBeInTheDocument();
  expect(send).toBeDisabled();
  await userEvent.click(screen.getByLabelText("no 1"));
  expect(send).toBeEnabled();
  const before = relay().length;
  await userEvent.click(send);
  await vi.waitFor(() => expect(relay().length).toBeGreaterThanOrEqual(before + 2));
  expect(relay().slice(before)).toEqual([
    ["answer", "--id", "q1", "--picks", "[[],[1],[]]"],
    ["questions", "j1", "--open"],
  ]);
  expect(getToasts().at(-1)?.message).toBe("Answer sent to the worker");
});

test("a sequence set needs every question; the window counts down and closes", async () => {
  open = [set("q1", "sequence", "2026-12-16T04:00:03Z")];
  script();
  render(<JobQuestions jobId="j1" live />);
  const send = await screen.findByRole("button", { name: "Send answer" });
  await userEvent.click(screen.getByLabelText("yes 0"));
  await userEvent.click(screen.getByLabelText("yes 1"));
  expect(send).toBeDisabled();
  await userEvent.click(screen.getByLabelText("yes 2"));
  expect(send).toBeEnabled();
  await act(async () => vi.advanceTimersByTime(4000));
  expect(screen.getByText("window closed")).toBeInTheDocument();
  expect(screen.getByText("The window closed. The step parks until you answer it from the run.")).toBeInTheDocument();
  expect(send).toBeDisabled();
});

test("exit 67 says the worker moved on", async () => {
  open = [set("q1", "bare")];
  script(() => ({ code: 67, stderr: "closed" }));
  render(<JobQuestions jobId="j1" live />);
  await userEvent.click(await screen.findByLabelText("yes 0"));
  await userEvent.click(screen.getByRole("button", { name: "Send answer" }));
  await vi.waitFor(() => expect(getToasts().at(-1)?.message).toBe("That question is no longer open; the worker has already moved on."));
});

test("polling 3 s after each answer stops, and the strip goes, once the job is not live", async () => {
  open = [set("q1", "bare")];
  script();
  const { rerender } = render(<JobQuestions jobId="j1" live />);
  await screen.findByText("worker is asking");
  await act(async () => vi.advanceTimersByTime(3000));
  await act(async () => vi.advanceTimersByTime(3000));
  expect(relay().length).toBe(3);
  rerender(<JobQuestions jobId="j1" live={false} />);
  expect(screen.queryByText("worker is asking")).not.toBeInTheDocument();
  await act(async () => vi.advanceTimersByTime(9000));
  expect(relay().length).toBe(3);
});

test("a second set never inherits the first set's picks", async () => {
  open = [set("q1", "bare")];
  script();
  render(<JobQuestions jobId="j1" live />);
  await userEvent.click(await screen.findByLabelText("yes 0"));
  open = [set("q2", "bare")];
  await act(async () => vi.advanceTimersByTime(3000));
  await vi.waitFor(() => expect(screen.getByLabelText("yes 0")).not.toBeChecked());
});

test.each([
  ["a refused report", () => written([{ id: "q3" }])],
  ["a failed run", () => ({ code: 1, stderr: "relay down" })],
])("%s on a refresh keeps the set and its picks with a note; the next good read clears it", async (_, failing) => {
  open = [set("q1", "bare")];
  let fail = false;
  fake.on("relay", () => (fail ? failing() : written(open)));
  render(<JobQuestions jobId="j1" live />);
  await userEvent.click(await screen.findByLabelText("no 2"));
  fail = true;
  await act(async () => vi.advanceTimersByTime(3000));
  expect(await screen.findByTestId("questions-refresh-note")).toHaveTextContent(/^Refresh failed, showing the last questions: /);
  expect(screen.getByLabelText("no 2")).toBeChecked();
  expect(screen.getByRole("button", { name: "Send answer" })).toBeEnabled();
  fail = false;
  await act(async () => vi.advanceTimersByTime(3000));
  await vi.waitFor(() => expect(screen.queryByTestId("questions-refresh-note")).not.toBeInTheDocument());
  expect(screen.getByLabelText("no 2")).toBeChecked();
});

test("a first read that fails shows nothing", async () => {
  fake.on("relay", () => ({ code: 1, stderr: "relay down" }));
  render(<JobQuestions jobId="j1" live />);
  await vi.waitFor(() => expect(relay()).toHaveLength(1));
  await act(async () => vi.advanceTimersByTime(10));
  expect(screen.queryByText("worker is asking")).not.toBeInTheDocument();
});

test("a hung relay is never asked again while its poll is out", async () => {
  let answer: () => void = () => {};
  fake.on("relay", () => new Promise((resolve) => (answer = () => resolve(written([set("q1", "bare")])))));
  render(<JobQuestions jobId="j1" live />);
  await act(async () => vi.advanceTimersByTime(15_000));
  expect(relay()).toHaveLength(1);
  await act(async () => answer());
  await screen.findByText("worker is asking");
  await act(async () => vi.advanceTimersByTime(3000));
  expect(relay()).toHaveLength(2);
});

test("the picks survive a hide and show", async () => {
  open = [set("q1", "bare")];
  script();
  const strip = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <JobQuestions jobId="j1" live />
    </Activity>
  );
  const view = render(strip("visible"));
  await userEvent.click(await screen.findByLabelText("no 1"));
  view.rerender(strip("hidden"));
  view.rerender(strip("visible"));
  await act(async () => vi.advanceTimersByTime(100));
  expect(screen.getByLabelText("no 1")).toBeChecked();
});

test.each([
  ["2026-12-16T04:00:10.9Z", 10],
  ["2026-12-16T03:00:00Z", 0],
  ["not a date", 0],
])("secondsLeft(%s) = %i", (expiresAt, seconds) => {
  expect(secondsLeft(expiresAt, Date.parse("2026-12-16T04:00:00Z"))).toBe(seconds);
});

test("a set whose questions are malformed still renders and answers by position", async () => {
  open = [{ ...set("q1", "bare"), questions: [null, { question: 5, options: "none" }, { header: { x: 1 }, question: "Go?", options: [{ label: "go" }, 3] }] }];
  script();
  render(<JobQuestions jobId="j1" live />);
  await userEvent.click(await screen.findByLabelText("go"));
  await userEvent.click(screen.getByRole("button", { name: "Send answer" }));
  await vi.waitFor(() => expect(relay()).toContainEqual(["answer", "--id", "q1", "--picks", "[[],[],[0]]"]));
});
