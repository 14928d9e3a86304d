// A worker's events as the lines of an activity log.
import { isObject } from "../../bridge/guards";
import type { WorkerEvent } from "../../daemons/dispatch-types";
import { formatAge } from "../../utils/format";

export type LineTone = "blue" | "muted" | "amber" | "green" | "red" | "text";

export interface WorkerEventLine {
  seq: number;
  t: string;
  depth: 0 | 1;
  tone: LineTone;
  label: string;
  text: string;
}

export type LogRow = { type: "line"; line: WorkerEventLine } | { type: "capabilities"; events: WorkerEvent[] };

const str = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const num = (v: unknown): number | null => (typeof v === "number" ? v : null);

export function degradedLabel(event: WorkerEvent): string {
  return event.level === "emulated" ? "emulated" : "unsupported but unused";
}

interface TodoItem {
  status?: unknown;
  text?: unknown;
  activeText?: unknown;
}

const todoItems = (event: WorkerEvent | null): TodoItem[] =>
  event && Array.isArray(event.items) ? (event.items.filter(isObject) as TodoItem[]) : [];

export function activeTodoText(event: WorkerEvent | null): string | null {
  const item = todoItems(event).find((i) => i.status === "in_progress");
  if (!item) return null;
  return typeof item.activeText === "string" ? item.activeText : str(item.text);
}

function describe(event: WorkerEvent): { tone: LineTone; label: string; text: string; depth?: 0 | 1 } {
  const sub: 0 | 1 = event.subagentToolUseId ? 1 : 0;
  switch (event.type) {
    case "started":
      return { tone: "blue", label: "started", text: `${str(event.provider)}/${str(event.model)} · ${str(event.orientation)}` };
    case "progress":
      return { tone: "muted", label: str(event.phase), text: str(event.statement) };
    case "tool":
      return {
        tone: event.phase === "start" ? "amber" : event.ok === false ? "red" : "green",
        label: `tool ${str(event.name)}`,
        text: str(event.summary),
        depth: sub,
      };
    case "message":
      return { tone: "text", label: "assistant", text: str(event.text), depth: sub };
    case "subagent": {
      if (event.phase === "start") return { tone: "blue", label: "subagent", text: str(event.description) };
      if (event.phase === "end")
        return { tone: event.status === "completed" ? "green" : "red", label: "subagent", text: event.status ? str(event.status) : "ended" };
      const parts: string[] = [];
      const uses = num(event.toolUses);
      const ms = num(event.durationMs);
      if (uses !== null) parts.push(`${uses} tools`);
      if (ms !== null) parts.push(formatAge(ms));
      return { tone: "muted", label: "subagent", text: parts.length > 0 ? parts.join(" · ") : str(event.description) };
    }
    case "todo": {
      const items = todoItems(event);
      const done = items.filter((i) => i.status === "completed").length;
      const active = activeTodoText(event);
      return { tone: "blue", label: "todo", text: `${done}/${items.length} done${active !== null ? ` · ${active}` : ""}` };
    }
    case "usage": {
      const delta = isObject(event.delta) ? event.delta : {};
      return { tone: "muted", label: "usage", text: `+${str(delta.inputTokens)} in · +${str(delta.outputTokens)} out` };
    }
    case "policy_deny":
      return { tone: "red", label: "policy deny", text: `${str(event.tool)}, ${str(event.reason)}` };
    case "attention":
      return { tone: "amber", label: "attention", text: str(event.reason) };
    case "degraded":
      return {
        tone: event.level === "emulated" ? "blue" : "muted",
        label: degradedLabel(event),
        text: `${str(event.feature)} is ${str(event.level)}${event.note ? `, ${str(event.note)}` : ""}`,
      };
    case "stalled": {
      const since = num(event.sinceMs);
      const last = typeof event.lastStatement === "string" && event.lastStatement !== "" ? event.lastStatement : null;
      return { tone: "amber", label: "stalled", text: last ?? `idle ${since === null ? "" : formatAge(since)}`.trim() };
    }
    case "log":
      return { tone: "muted", label: "stderr", text: str(event.line) };
    case "result": {
      const status = isObject(event.result) ? str(event.result.status) : "";
      return { tone: status === "success" ? "green" : "red", label: "result", text: status };
    }
    case "error":
      return { tone: "red", label: "error", text: `${str(event.reason)}: ${str(event.message)}` };
    default:
      return { tone: "muted", label: "unknown", text: JSON.stringify(event) };
  }
}

export function workerEventLine(event: WorkerEvent): WorkerEventLine {
  const { tone, label, text, depth = 0 } = describe(event);
  return { seq: event.seq, t: event.t, depth, tone, label, text };
}

// An event's line, made once: a feed that takes a batch keeps the lines of the events it keeps.
const lines = new WeakMap<WorkerEvent, WorkerEventLine>();
function lineOf(event: WorkerEvent): WorkerEventLine {
  let line = lines.get(event);
  if (!line) lines.set(event, (line = workerEventLine(event)));
  return line;
}

interface OpenSubagent {
  description: string;
  last: number;
  ended: boolean;
}

function subagentKey(event: WorkerEvent): string | null {
  const key = event.type === "subagent" ? event.toolUseId : event.type === "tool" || event.type === "message" ? event.subagentToolUseId : null;
  return typeof key === "string" && key !== "" ? key : null;
}

export function workerEventRows(events: readonly WorkerEvent[]): LogRow[] {
  const subagents = new Map<string, OpenSubagent>();
  events.forEach((event, index) => {
    const key = subagentKey(event);
    if (key === null) return;
    if (event.type === "subagent" && event.phase === "start") {
      subagents.set(key, { description: str(event.description), last: index, ended: false });
      return;
    }
    const open = subagents.get(key);
    if (!open) return;
    open.last = index;
    if (event.type === "subagent" && event.phase === "end") open.ended = true;
  });

  const finished = events.some((e) => e.type === "result" || e.type === "error");
  const synthetic = new Map<number, WorkerEventLine>();
  for (const open of subagents.values()) {
    if (open.ended) continue;
    const at = events[open.last];
    if (!at) continue;
    synthetic.set(open.last, {
      seq: at.seq,
      t: at.t,
      depth: 0,
      label: "subagent",
      tone: finished ? "red" : "amber",
      text: finished ? `${open.description}, no completion reported` : `${open.description}, still running`,
    });
  }

  const rows: LogRow[] = [];
  let capabilitiesShown = false;
  events.forEach((event, index) => {
    if (event.type !== "degraded") rows.push({ type: "line", line: lineOf(event) });
    else if (!capabilitiesShown) {
      capabilitiesShown = true;
      rows.push({ type: "capabilities", events: events.filter((e) => e.type === "degraded") });
    }
    const line = synthetic.get(index);
    if (line) rows.push({ type: "line", line });
  });
  return rows;
}
