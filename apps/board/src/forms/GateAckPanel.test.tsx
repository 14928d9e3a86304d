import { Activity } from "react";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeRunner, printed, type FakeCliRunner, type ProgramCall, type ScriptedRun } from "../services/testing/fake-runner";
import type { Message } from "../services/messaging/message";
import { getToasts } from "../ui/toast-store";
import { GateAckPanel, movedOnText, type GateAckPanelProps } from "./GateAckPanel";
import type { GateAction } from "./gate-model";

// Several clicks and keystrokes each: room for a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

let fake: FakeCliRunner;
let restore: () => void;
let sequenceCounter = 0;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const approve: GateAction = { label: "Approve", variant: "primary", payload: { approved: true } };
const revise: GateAction = { label: "Revise", payload: { approved: false }, textField: "feedback", textRequired: true };
const answer: GateAction = { label: "Answer", payload: { answered: true }, textField: "notes", picksField: "answers" };

const parkMessage = (payload: Record<string, unknown>, extra: Partial<Message> = {}): Message => ({
  id: "m1",
  kind: "sequence.parked",
  status: "delivered",
  target: { kind: "user" },
  sourceRef: { stepRunId: "sr-1" },
  payload,
  ...extra,
});

interface Script {
  definitionActions?: GateAction[];
  definitionSchema?: Record<string, unknown>;
  describe?: (call: ProgramCall) => ScriptedRun | Promise<ScriptedRun>;
  gateForm?: (call: ProgramCall) => ScriptedRun | Promise<ScriptedRun>;
  ack?: (call: ProgramCall) => ScriptedRun;
}

// Each test names its own sequence, so the client's definition cache never answers across tests.
function script(s: Script = {}) {
  const name = `review-${++sequenceCounter}`;
  fake.on("sequence", (call) => {
    switch (call.args[0]) {
      case "describe":
        return (
          s.describe?.(call) ??
          printed({
            name,
            steps: [{ name: "review", kind: "human", actions: s.definitionActions, ackJsonSchema: s.definitionSchema }],
          })
        );
      case "gate-form":
        return s.gateForm?.(call) ?? printed({ runId: "r1", stepRunId: "sr-1", stepName: "review", form: null, preview: null });
      case "gate-brief":
        return printed({ runId: "r1", stepRunId: "sr-1", stepName: "review", brief: null });
      case "ack":
        return s.ack?.(call) ?? printed({ acknowledged: true });
      default:
        return { code: 64, stderr: "unknown" };
    }
  });
  return name;
}

const acks = () => fake.argsOf("sequence").filter((a) => a[0] === "ack");

function renderPanel(props: Partial<GateAckPanelProps> & { sequenceName: string }) {
  const all: GateAckPanelProps = {
    runId: "r1",
    projectId: null,
    stepName: "review",
    stepRunId: "sr-1",
    message: parkMessage({}),
    ...props,
  };
  return render(<GateAckPanel {...all} />);
}

test("one press sends one ack naming the step run, and the receipt follows", async () => {
  const sequenceName = script();
  const onAcked = vi.fn();
  const onAckReceipt = vi.fn();
  renderPanel({ sequenceName, offeredActions: [approve], onAcked, onAckReceipt });
  const button = await screen.findByRole("button", { name: "Approve" });
  await userEvent.dblClick(button);
  await userEvent.click(button);
  await waitFor(() => expect(onAcked).toHaveBeenCalledTimes(1));
  expect(acks()).toEqual([["ack", "r1", "--data", '{"approved":true}', "--step-run", "sr-1"]]);
  expect(onAckReceipt).toHaveBeenCalledWith({ kind: "success", message: "Acked review, Approve" });
});

test("exit 68 shows the moved-on note and keeps every button disabled", async () => {
  const sequenceName = script({ ack: () => ({ code: 68, stderr: "run r1 is not waiting at step run sr-1" }) });
  const onAcked = vi.fn();
  const danger: GateAction = { label: "Abandon", variant: "danger", payload: { abandon: true } };
  renderPanel({ sequenceName, offeredActions: [approve, danger], onAcked });
  await userEvent.click(await screen.findByRole("button", { name: "Approve" }));
  expect(await screen.findByText(movedOnText)).toBeInTheDocument();
  for (const name of ["Approve", "Abandon"]) expect(screen.getByRole("button", { name })).toBeDisabled();
  expect(onAcked).not.toHaveBeenCalled();
  expect(acks()).toHaveLength(1);
  expect(getToasts().some((t) => t.message.includes("moved on"))).toBe(false);
});

test("without a known step run the ack names none", async () => {
  const sequenceName = script();
  renderPanel({ sequenceName, stepRunId: null, offeredActions: [approve] });
  await userEvent.click(await screen.findByRole("button", { name: "Approve" }));
  await waitFor(() => expect(acks()).toEqual([["ack", "r1", "--data", '{"approved":true}']]));
});

test.each([
  ["the step run's actions win", [approve], [revise], [answer], ["Approve"]],
  ["then the park message's", null, [revise], [answer], ["Revise"]],
  ["then the definition's", null, [], [answer], ["Answer"]],
])("action precedence: %s", async (_, offered, fromMessage, fromDefinition, expected) => {
  const sequenceName = script({ definitionActions: fromDefinition });
  renderPanel({ sequenceName, offeredActions: offered, message: parkMessage({ actions: fromMessage }) });
  await waitFor(() => expect(screen.getByRole("button", { name: expected[0] })).toBeInTheDocument());
  for (const label of ["Approve", "Revise", "Answer"].filter((l) => !expected.includes(l)))
    expect(screen.queryByRole("button", { name: label })).not.toBeInTheDocument();
});

test("a required guidance of spaces sends nothing and focuses the guidance box", async () => {
  const sequenceName = script();
  renderPanel({ sequenceName, offeredActions: [revise, approve] });
  const box = await screen.findByRole("textbox", { name: "Guidance for the action you click" });
  await userEvent.type(box, "   ");
  await userEvent.click(screen.getByRole("button", { name: "Revise" }));
  expect(screen.getByRole("alert")).toHaveTextContent("Revise requires written guidance");
  expect(box).toHaveFocus();
  expect(acks()).toEqual([]);
  await userEvent.type(box, "tighten the tests");
  expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  await userEvent.click(screen.getByRole("button", { name: "Revise" }));
  await waitFor(() => expect(acks()).toHaveLength(1));
  expect(JSON.parse(acks()[0]?.[3] ?? "")).toEqual({ approved: false, feedback: "tighten the tests" });
});

test("picks travel in the text summary and as answer rows, in order", async () => {
  const sequenceName = script();
  const questions = [
    { header: "Scope", question: "How wide?", options: [{ label: "Narrow" }, { label: "Wide", recommended: true }] },
    { question: "Which parts?", multiSelect: true, options: [{ label: "A" }, { label: "B" }, { label: "C" }] },
  ];
  renderPanel({ sequenceName, offeredActions: [answer, approve], message: parkMessage({ artifacts: [{ kind: "questions", questions }] }) });
  await userEvent.click(await screen.findByLabelText("Narrow"));
  await userEvent.click(screen.getByLabelText("C"));
  await userEvent.click(screen.getByLabelText("A"));
  await userEvent.click(screen.getByRole("button", { name: "Answer" }));
  await waitFor(() => expect(acks()).toHaveLength(1));
  expect(JSON.parse(acks()[0]?.[3] ?? "")).toEqual({
    answered: true,
    notes: "**Scope**: Narrow\n\n**Which parts?**: A, C",
    answers: [
      { question: "How wide?", header: "Scope", selected: ["Narrow"] },
      { question: "Which parts?", selected: ["A", "C"] },
    ],
  });
  expect(screen.getByText(/Your answers are sent with “Answer” only\./)).toBeInTheDocument();
});

const formField = (extra: Record<string, unknown> = {}) => ({
  runId: "r1",
  stepRunId: "sr-1",
  stepName: "review",
  form: {
    fields: [
      { key: "mode", label: "Mode", control: "select", options: [{ label: "Fast", value: "fast" }, { label: "Slow", value: "slow" }], default: "fast" },
      { key: "note", label: "Note", control: "text" },
    ],
  },
  preview: { ok: true, fields: [{ field: "mode", label: "Mode", value: "fast" }] },
  ...extra,
});

test("the preview waits for an edit, and rapid edits make one request", async () => {
  let previews = 0;
  const sequenceName = script({
    gateForm: (call) => {
      if (!call.args.includes("--values")) return printed(formField());
      previews++;
      const values = JSON.parse(call.args[call.args.indexOf("--values") + 1] ?? "{}") as Record<string, unknown>;
      return printed(formField({ preview: { ok: true, fields: [{ field: "note", label: "Note", value: values.note ?? null }] } }));
    },
  });
  renderPanel({ sequenceName, offeredActions: [approve], previewDelayMs: 50 });
  const note = await screen.findByLabelText("Note");
  expect(screen.getByText("Mode:")).toBeInTheDocument();
  await new Promise((r) => setTimeout(r, 120));
  expect(previews).toBe(0);
  await userEvent.type(note, "abc");
  await waitFor(() => expect(screen.getByText("abc")).toBeInTheDocument());
  expect(previews).toBe(1);
  const withValues = fake.argsOf("sequence").filter((a) => a.includes("--values"));
  expect(withValues).toEqual([["gate-form", "r1", "--values", '{"mode":"fast","note":"abc"}']]);
  // Form values go under the payload; the payload's own keys win.
  await userEvent.click(screen.getByRole("button", { name: "Approve" }));
  await waitFor(() => expect(acks()).toHaveLength(1));
  expect(JSON.parse(acks()[0]?.[3] ?? "")).toEqual({ mode: "fast", note: "abc", approved: true });
});

test("a preview is dimmed while it is for older values than those shown, until theirs lands", async () => {
  const held: (() => void)[] = [];
  const sequenceName = script({
    gateForm: async (call) => {
      if (!call.args.includes("--values")) return printed(formField());
      const values = JSON.parse(call.args[call.args.indexOf("--values") + 1] ?? "{}") as Record<string, unknown>;
      await new Promise<void>((r) => held.push(r));
      return printed(formField({ preview: { ok: true, fields: [{ field: "note", label: "Note", value: values.note ?? null }] } }));
    },
  });
  renderPanel({ sequenceName, offeredActions: [approve], previewDelayMs: 20 });
  const note = await screen.findByLabelText("Note");
  const preview = () => document.querySelector("[data-gate-preview]")!;
  expect(preview()).not.toHaveAttribute("aria-busy");
  await userEvent.type(note, "a");
  // Typed, then sent: the first preview stands for neither.
  expect(preview()).toHaveAttribute("aria-busy", "true");
  await waitFor(() => expect(held).toHaveLength(1));
  expect(preview()).toHaveAttribute("aria-busy", "true");
  act(() => held.shift()!());
  await waitFor(() => expect(screen.getByText("a")).toBeInTheDocument());
  expect(preview()).not.toHaveAttribute("aria-busy");
  // Newer values typed: the preview of "a" is dimmed until the one for "ab" lands.
  await userEvent.type(note, "b");
  expect(preview()).toHaveAttribute("aria-busy", "true");
  await waitFor(() => expect(held).toHaveLength(1));
  expect(screen.getByText("a")).toBeInTheDocument();
  expect(preview()).toHaveAttribute("aria-busy", "true");
  act(() => held.shift()!());
  await waitFor(() => expect(screen.getByText("ab")).toBeInTheDocument());
  expect(preview()).not.toHaveAttribute("aria-busy");
});

test("a gate-form answer for another step gives no form; a preview for another step is refused", async () => {
  const other = script({ gateForm: () => printed(formField({ stepName: "elsewhere" })) });
  const { unmount } = renderPanel({ sequenceName: other, offeredActions: [approve] });
  await screen.findByRole("button", { name: "Approve" });
  await waitFor(() => expect(fake.argsOf("sequence").some((a) => a[0] === "gate-form")).toBe(true));
  expect(screen.queryByLabelText("Note")).not.toBeInTheDocument();
  unmount();

  const late = script({
    gateForm: (call) => printed(call.args.includes("--values") ? formField({ stepRunId: "sr-2" }) : formField()),
  });
  renderPanel({ sequenceName: late, offeredActions: [approve], previewDelayMs: 10 });
  await userEvent.type(await screen.findByLabelText("Note"), "x");
  expect(await screen.findByText("Preview unavailable: gate-form answered for step 'review'")).toBeInTheDocument();
});

test("a gate without actions: the message's schema is used while the definition loads", async () => {
  let release: () => void = () => {};
  const sequenceName = script({
    describe: () => new Promise<ScriptedRun>((resolve) => (release = () => resolve({ code: 2, stderr: "boom" }))),
  });
  const schema = { type: "object", properties: { approved: { type: "boolean" } } };
  renderPanel({ sequenceName, message: parkMessage({ ackJsonSchema: schema }) });
  const box = await screen.findByRole("checkbox", { name: "approved" });
  await userEvent.click(box);
  await userEvent.click(screen.getByRole("button", { name: "Submit ack" }));
  await waitFor(() => expect(acks()).toEqual([["ack", "r1", "--data", '{"approved":true}', "--step-run", "sr-1"]]));
  await act(async () => release());
});

test("without any schema the Ack section waits, then offers raw JSON and says why", async () => {
  let release: () => void = () => {};
  const sequenceName = script({
    describe: () => new Promise<ScriptedRun>((resolve) => (release = () => resolve({ code: 2, stderr: "no such sequence" }))),
  });
  renderPanel({ sequenceName });
  expect(await screen.findByText("Loading schema…")).toBeInTheDocument();
  await act(async () => release());
  expect(await screen.findByText(/^schema fetch failed, /)).toBeInTheDocument();
  const raw = screen.getByRole("textbox", { name: "Ack data" });
  await userEvent.clear(raw);
  await userEvent.type(raw, "{{not json");
  await userEvent.click(screen.getByRole("button", { name: "Submit ack" }));
  expect(screen.getByRole("alert")).toHaveTextContent(/^not valid JSON: /);
  expect(acks()).toEqual([]);
});

test("a danger action's receipt is a warning", async () => {
  const sequenceName = script();
  const onAckReceipt = vi.fn();
  renderPanel({ sequenceName, offeredActions: [{ label: "Reject", variant: "danger", payload: { rejected: true } }], onAckReceipt });
  await userEvent.click(await screen.findByRole("button", { name: "Reject" }));
  await waitFor(() => expect(onAckReceipt).toHaveBeenCalledWith({ kind: "warning", message: "Acked review, Reject" }));
});

test("guidance too long for a command line is refused before anything runs", async () => {
  const sequenceName = script();
  renderPanel({ sequenceName, offeredActions: [revise] });
  const box = await screen.findByRole("textbox", { name: "Guidance for the action you click" });
  fireEvent.change(box, { target: { value: "x".repeat(30_001) } });
  await userEvent.click(screen.getByRole("button", { name: "Revise" }));
  expect(getToasts().at(-1)?.message).toMatch(/^The acknowledgement is \d+ characters long; the limit is 30000$/);
  expect(acks()).toEqual([]);
});

test("what the operator typed and picked survives a hide and show; another gate starts afresh", async () => {
  const questions = [{ header: "Scope", question: "How wide?", options: [{ label: "Narrow" }, { label: "Wide" }] }];
  const sequenceName = script({ gateForm: (call) => printed(formField({ stepRunId: call.args[1] === "r2" ? "sr-2" : "sr-1", preview: null })) });
  const panel = (mode: "visible" | "hidden", runId = "r1") => (
    <Activity mode={mode}>
      <GateAckPanel
        runId={runId}
        sequenceName={sequenceName}
        projectId={null}
        stepName="review"
        stepRunId={runId === "r2" ? "sr-2" : "sr-1"}
        offeredActions={[answer, approve]}
        message={parkMessage({ artifacts: [{ kind: "questions", questions }] })}
      />
    </Activity>
  );
  const view = render(panel("visible"));
  await userEvent.type(await screen.findByLabelText("Note"), "half typed");
  await userEvent.click(screen.getByLabelText("Wide"));
  await userEvent.type(screen.getByRole("textbox", { name: "Guidance for the action you click" }), "be brief");
  const reads = fake.argsOf("sequence").length;

  view.rerender(panel("hidden"));
  view.rerender(panel("visible"));
  await act(async () => new Promise((r) => setTimeout(r, 50)));
  expect(screen.getByLabelText("Note")).toHaveValue("half typed");
  expect(screen.getByLabelText("Wide")).toBeChecked();
  expect(screen.getByRole("textbox", { name: "Guidance for the action you click" })).toHaveValue("be brief");
  // Shown again, the gate's reads are not run again.
  expect(fake.argsOf("sequence")).toHaveLength(reads);

  view.rerender(panel("visible", "r2"));
  expect(await screen.findByLabelText("Note")).toHaveValue("");
  expect(screen.getByLabelText("Wide")).not.toBeChecked();
  expect(screen.getByRole("textbox", { name: "Guidance for the action you click" })).toHaveValue("");
});

test("the Ack section's schema form keeps its value over a hide and show", async () => {
  const schema = { type: "object", properties: { approved: { type: "boolean" } } };
  const sequenceName = script({ definitionSchema: schema });
  const panel = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <GateAckPanel runId="r1" sequenceName={sequenceName} projectId={null} stepName="review" stepRunId="sr-1" message={parkMessage({})} />
    </Activity>
  );
  const view = render(panel("visible"));
  await userEvent.click(await screen.findByRole("checkbox", { name: "approved" }));
  view.rerender(panel("hidden"));
  view.rerender(panel("visible"));
  await act(async () => new Promise((r) => setTimeout(r, 50)));
  expect(screen.getByRole("checkbox", { name: "approved" })).toBeChecked();
  await userEvent.click(screen.getByRole("button", { name: "Submit ack" }));
  await waitFor(() => expect(acks()).toEqual([["ack", "r1", "--data", '{"approved":true}', "--step-run", "sr-1"]]));
});
