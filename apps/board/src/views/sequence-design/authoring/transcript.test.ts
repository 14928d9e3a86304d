import type { WorkerEvent } from "../../../daemons/dispatch-types";
import { lastAssistantText, turnTranscript } from "./transcript";

let seq = 0;
const ev = (type: string, fields: Record<string, unknown> = {}): WorkerEvent => ({ seq: ++seq, type, t: "t", ...fields });

describe("turnTranscript", () => {
  it("folds a run of tools into one working entry counting its starts", () => {
    const events = [
      ev("tool", { name: "Read", phase: "start" }),
      ev("tool", { name: "Read", phase: "end" }),
      ev("tool", { name: "Write", phase: "start" }),
      ev("message", { text: "Added the gate." }),
    ];
    const entries = turnTranscript(events);
    expect(entries.map(({ kind, text, count }) => ({ kind, text, count }))).toEqual([
      { kind: "working", text: "Write", count: 2 },
      { kind: "assistant", text: "Added the gate.", count: undefined },
    ]);
    expect(lastAssistantText(entries)).toBe("Added the gate.");
  });

  it("counts a run without starts by its length, and a dropped event ends a run", () => {
    const entries = turnTranscript([ev("tool", { name: "A" }), ev("tool", { name: "B" }), ev("usage"), ev("tool", { name: "C", phase: "start" })]);
    expect(entries.map((e) => [e.text, e.count])).toEqual([["B", 2], ["C", 1]]);
  });

  it.each<[string, WorkerEvent, string | null, string | null]>([
    ["an error", ev("error", { reason: "harness", message: "exited" }), "failure", "harness: exited"],
    ["a refused tool", ev("policy_deny", { tool: "Bash", reason: "not allowed" }), "failure", "Bash refused: not allowed"],
    ["a successful result", ev("result", { result: { status: "success" } }), null, null],
    ["a result with a message", ev("result", { result: { status: "error", exitReason: { kind: "max_turns", message: "ran out" } } }), "failure", "the turn ended error: ran out"],
    ["a result with a kind only", ev("result", { result: { status: "cancelled", exitReason: { kind: "operator_cancel", message: "" } } }), "failure", "the turn ended cancelled: operator cancel"],
    ["an attention request", ev("attention", { reason: "needs a decision" }), "note", "needs a decision"],
    ["a stall with a statement", ev("stalled", { lastStatement: "reading" }), "note", "reading"],
    ["a silent stall", ev("stalled"), "note", "the session went quiet"],
    ["anything else", ev("progress", { statement: "x" }), null, null],
  ])("maps %s", (_, event, kind, text) => {
    const entries = turnTranscript([event]);
    expect(entries.map((e) => [e.kind, e.text])).toEqual(kind === null ? [] : [[kind, text]]);
  });
});
