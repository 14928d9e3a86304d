import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Message } from "../services/messaging/message";
import { installFakeRunner, printed, type FakeCliRunner } from "../services/testing/fake-runner";
import { getToasts } from "../ui/toast-store";
import { maxArgumentLength } from "../services/argument-limit";
import { ParkedQuestions } from "./ParkedQuestions";

// Several clicks and keystrokes each: room for a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const questions = [
  { header: "Spend guard", question: "The step is over budget. Go on?", options: [{ label: "Continue" }, { label: "Stop", recommended: true }] },
  { question: "Which files?", multiSelect: true, options: [{ label: "a.ts" }, { label: "b.ts" }, { label: "c.ts", recommended: true }] },
];

const message = (artifacts: unknown[] = [{ kind: "questions", questions }], stepRunId = "sr-7"): Message => ({
  id: "m1",
  kind: "sequence.parked",
  status: "delivered",
  target: { kind: "user" },
  sourceRef: { stepRunId },
  payload: { artifacts },
});

const sent = () => fake.argsOf("sequence").filter((a) => a[0] === "ack");
const dataOf = (args: string[] | undefined) => JSON.parse(args?.[args.indexOf("--data") + 1] ?? "null") as unknown;

test("answers go out in order with the step run named, and only once per press", async () => {
  fake.answer("sequence", printed({ acknowledged: true }));
  const onAcked = vi.fn();
  render(<ParkedQuestions runId="r1" stepName="implement" message={message()} onAcked={onAcked} />);
  const send = screen.getByRole("button", { name: "Send answers" });
  expect(send).toBeDisabled();
  expect(screen.getByText("Still unanswered: Spend guard; Which files?")).toBeInTheDocument();
  await userEvent.click(screen.getByLabelText(/^Stop/));
  await userEvent.click(screen.getByLabelText(/^c\.ts/));
  await userEvent.click(screen.getByLabelText("a.ts"));
  await userEvent.type(screen.getByRole("textbox", { name: "Notes" }), "   ");
  await userEvent.dblClick(send);
  await waitFor(() => expect(onAcked).toHaveBeenCalled());
  expect(sent()).toEqual([["ack", "r1", "--data", '{"picks":[[1],[0,2]]}', "--step-run", "sr-7"]]);
  expect(getToasts().at(-1)?.message).toBe("Answers sent: the step resumes as a new attempt");
});

test("the recommended option is sent only through the accept button, and the rest keeps valid picks", async () => {
  fake.answer("sequence", printed({ acknowledged: true }));
  render(<ParkedQuestions runId="r1" stepName="implement" message={message()} />);
  const accept = screen.getByRole("button", { name: "Accept recommendations" });
  await userEvent.click(screen.getByLabelText("b.ts"));
  expect(accept).toHaveTextContent("Accept recommendations for the rest");
  await userEvent.click(accept);
  await waitFor(() => expect(sent()).toHaveLength(1));
  expect(dataOf(sent()[0])).toEqual({ picks: [[1], [1]] });
});

test("accepting stays disabled while a question has no recommended option", () => {
  const noAdvice = [questions[0], { question: "Free?", options: [{ label: "x" }, { label: "y" }] }];
  render(<ParkedQuestions runId="r1" stepName="s" message={message([{ kind: "questions", questions: noAdvice }])} />);
  expect(screen.getByRole("button", { name: "Accept recommendations" })).toBeDisabled();
});

test.each([
  ["option 0 first, fresh chosen", ["Continue"], "fresh", { spendGuardSession: "fresh" }],
  ["option 0 first, same session", ["Continue"], "same", {}],
  ["another option", ["Stop"], null, {}],
])("spend guard: %s", async (_, labels, session, extra) => {
  fake.answer("sequence", printed({ acknowledged: true }));
  render(<ParkedQuestions runId="r1" stepName="s" message={message()} />);
  for (const label of labels) await userEvent.click(screen.getByLabelText(new RegExp(`^${label}`)));
  await userEvent.click(screen.getByLabelText("a.ts"));
  if (session === null) expect(screen.queryByRole("group", { name: "Session" })).not.toBeInTheDocument();
  if (session === "fresh") await userEvent.click(screen.getByLabelText("Continue in a fresh session from its last checkpoint"));
  await userEvent.click(screen.getByRole("button", { name: "Send answers" }));
  await waitFor(() => expect(sent()).toHaveLength(1));
  const picks = [[labels[0] === "Continue" ? 0 : 1], [0]];
  expect(dataOf(sent()[0])).toEqual({ picks, ...extra });
});

test("a refused ack is an error toast and the answers stay", async () => {
  fake.answer("sequence", { code: 68, stderr: "run r1 is not waiting at step run sr-7" });
  const onAcked = vi.fn();
  render(<ParkedQuestions runId="r1" stepName="s" message={message()} onAcked={onAcked} />);
  await userEvent.click(screen.getByLabelText(/^Stop/));
  await userEvent.click(screen.getByLabelText("a.ts"));
  await userEvent.click(screen.getByRole("button", { name: "Send answers" }));
  await waitFor(() => expect(getToasts().at(-1)?.kind).toBe("error"));
  expect(getToasts().at(-1)?.message).toContain("not waiting at step run sr-7");
  expect(screen.getByLabelText(/^Stop/)).toBeChecked();
  expect(onAcked).not.toHaveBeenCalled();
});

test("without questions it shows the command line to release the step", () => {
  render(<ParkedQuestions runId="r9" stepName="s" message={message([{ kind: "file", path: "/x" }])} />);
  expect(screen.getByText(`orlim sequence ack r9 --data '{"picks": …}'`)).toBeInTheDocument();
  expect(screen.queryByRole("button")).not.toBeInTheDocument();
});

test("accepted answers lock the panel: a second press sends no second ack", async () => {
  fake.answer("sequence", printed({ acknowledged: true }));
  render(<ParkedQuestions runId="r1" stepName="s" message={message()} />);
  await userEvent.click(screen.getByLabelText(/^Stop/));
  await userEvent.click(screen.getByLabelText("a.ts"));
  const send = screen.getByRole("button", { name: "Send answers" });
  await userEvent.click(send);
  await waitFor(() => expect(sent()).toHaveLength(1));
  await waitFor(() => expect(send).toBeDisabled());
  expect(screen.getByRole("button", { name: /^Accept recommendations/ })).toBeDisabled();
  expect(screen.getByLabelText("b.ts")).toBeDisabled();
});

test("notes past the argument limit are refused before anything runs", async () => {
  fake.answer("sequence", printed({ acknowledged: true }));
  render(<ParkedQuestions runId="r1" stepName="s" message={message()} />);
  await userEvent.click(screen.getByLabelText(/^Stop/));
  await userEvent.click(screen.getByLabelText("a.ts"));
  const notes = screen.getByRole("textbox", { name: "Notes" });
  await userEvent.click(notes);
  await userEvent.paste("n".repeat(maxArgumentLength));
  await userEvent.click(screen.getByRole("button", { name: "Send answers" }));
  expect(getToasts().at(-1)).toMatchObject({ kind: "error", message: expect.stringMatching(/^The answers is \d+ characters long; the limit is 30000$/) });
  expect(sent()).toEqual([]);
  expect(screen.getByRole("button", { name: "Send answers" })).toBeEnabled();
});

test("malformed questions in the park message keep their places and nothing throws", async () => {
  fake.answer("sequence", printed({ acknowledged: true }));
  const odd = [null, { question: { text: "?" }, header: 7, options: [null, { label: "ok", recommended: "yes" }] }, questions[0]];
  render(<ParkedQuestions runId="r1" stepName="s" message={message([{ kind: "questions", questions: odd }])} />);
  expect(screen.getAllByRole("group")).toHaveLength(3);
  await userEvent.click(screen.getByLabelText("ok"));
  await userEvent.click(screen.getByLabelText(/^Stop/));
  // The entry with no options can never be answered, so the step is not released from here.
  expect(screen.getByRole("button", { name: "Send answers" })).toBeDisabled();
  expect(screen.getByRole("button", { name: /^Accept recommendations/ })).toBeDisabled();
});
