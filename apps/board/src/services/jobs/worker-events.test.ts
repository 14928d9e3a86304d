import type { WorkerEvent } from "../../daemons/dispatch-types";
import { activeTodoText, workerEventLine, workerEventRows } from "./worker-events";

let seq = 0;
const ev = (type: string, fields: Record<string, unknown> = {}): WorkerEvent => ({ seq: ++seq, type, t: `t${seq}`, ...fields });

test.each<[WorkerEvent, Partial<ReturnType<typeof workerEventLine>>]>([
  [ev("started", { provider: "claude", model: "opus", orientation: "implementer" }), { tone: "blue", label: "started", text: "claude/opus · implementer" }],
  [ev("tool", { phase: "start", name: "Read", summary: "a.ts", subagentToolUseId: "s" }), { tone: "amber", label: "tool Read", depth: 1 }],
  [ev("tool", { phase: "end", ok: false, name: "Bash", summary: "x" }), { tone: "red", depth: 0 }],
  [ev("subagent", { phase: "end" }), { tone: "red", text: "ended" }],
  [ev("subagent", { phase: "progress", toolUses: 4, durationMs: 90_000 }), { tone: "muted", text: "4 tools · 1m" }],
  [ev("subagent", { phase: "progress", description: "explore" }), { text: "explore" }],
  [ev("todo", { items: [{ status: "completed" }, { status: "completed" }, { status: "in_progress", text: "Write tests" }, {}, {}] }), { text: "2/5 done · Write tests" }],
  [ev("usage", { delta: { inputTokens: 10, outputTokens: 2 } }), { text: "+10 in · +2 out" }],
  [ev("policy_deny", { tool: "Bash", reason: "network" }), { tone: "red", label: "policy deny", text: "Bash, network" }],
  [ev("degraded", { feature: "hooks", level: "emulated", note: "via wrapper" }), { tone: "blue", label: "emulated", text: "hooks is emulated, via wrapper" }],
  [ev("degraded", { feature: "mcp", level: "unsupported" }), { tone: "muted", label: "unsupported but unused", text: "mcp is unsupported" }],
  [ev("stalled", { sinceMs: 90_000 }), { tone: "amber", text: "idle 1m" }],
  [ev("stalled", { lastStatement: "waiting on tests", sinceMs: 5 }), { text: "waiting on tests" }],
  [ev("log", { line: "warn" }), { label: "stderr", text: "warn" }],
  [ev("result", { result: { status: "success" } }), { tone: "green", text: "success" }],
  [ev("error", { reason: "stalled", message: "no answer" }), { tone: "red", text: "stalled: no answer" }],
])("%j", (event, line) => {
  expect(workerEventLine(event)).toMatchObject(line);
});

test("an unknown event shows as compact JSON", () => {
  const event: WorkerEvent = { seq: 1, type: "mystery", t: "x", a: [1] };
  expect(workerEventLine(event)).toMatchObject({ label: "unknown", text: '{"seq":1,"type":"mystery","t":"x","a":[1]}' });
});

test("the active todo prefers its active text", () => {
  expect(activeTodoText(ev("todo", { items: [{ status: "in_progress", text: "Write", activeText: "Writing" }] }))).toBe("Writing");
  expect(activeTodoText(null)).toBeNull();
});

describe("log rows", () => {
  const labels = (events: WorkerEvent[]) =>
    workerEventRows(events).map((r) => (r.type === "capabilities" ? `caps:${r.events.length}` : `${r.line.label}:${r.line.text}:${r.line.tone}`));

  it("adds a still-running line after the last event of an unfinished sub-agent", () => {
    const events = [
      ev("subagent", { phase: "start", toolUseId: "s1", description: "explore" }),
      ev("tool", { phase: "end", ok: true, name: "Read", summary: "a", subagentToolUseId: "s1" }),
      ev("tool", { phase: "end", ok: true, name: "Read", summary: "b", subagentToolUseId: "s1" }),
      ev("log", { line: "x" }),
    ];
    expect(labels(events)).toEqual([
      "subagent:explore:blue",
      "tool Read:a:green",
      "tool Read:b:green",
      "subagent:explore, still running:amber",
      "stderr:x:muted",
    ]);
    expect(labels([...events, ev("result", { result: { status: "error" } })])).toContain("subagent:explore, no completion reported:red");
  });

  it("says nothing of a sub-agent that ended, or of events without a start", () => {
    const events = [
      ev("tool", { phase: "end", ok: true, name: "Read", summary: "orphan", subagentToolUseId: "s9" }),
      ev("subagent", { phase: "start", toolUseId: "s1", description: "d" }),
      ev("subagent", { phase: "end", toolUseId: "s1", status: "completed" }),
    ];
    expect(labels(events)).toEqual(["tool Read:orphan:green", "subagent:d:blue", "subagent:completed:green"]);
  });

  it("gathers every degraded event into one row at the first", () => {
    const events = [ev("log", { line: "a" }), ev("degraded", { level: "emulated" }), ev("log", { line: "b" }), ev("degraded"), ev("degraded")];
    expect(labels(events)).toEqual(["stderr:a:muted", "caps:3", "stderr:b:muted"]);
  });
});
