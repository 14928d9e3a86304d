// A turn's live transcript, folded from its job's worker events.
import type { WorkerEvent } from "../../../daemons/dispatch-types";

export interface TurnTranscriptEntry {
  kind: "assistant" | "failure" | "note" | "working";
  seq: number;
  text: string;
  count?: number;
}

const str = (v: unknown): string | null => (typeof v === "string" ? v : null);

export function resultFailureText(result: Record<string, unknown>): string {
  const reason = result.exitReason;
  const reasonObject = typeof reason === "object" && reason !== null ? (reason as Record<string, unknown>) : {};
  const message = str(reasonObject.message);
  const detail = message !== null && message !== "" ? message : (str(reasonObject.kind) ?? "").replaceAll("_", " ");
  return `the turn ended ${str(result.status) ?? "unknown"}: ${detail}`;
}

function entryOf(event: WorkerEvent): TurnTranscriptEntry | null {
  const seq = event.seq;
  switch (event.type) {
    case "message":
      return { kind: "assistant", seq, text: str(event.text) ?? "" };
    case "error":
      return { kind: "failure", seq, text: `${str(event.reason) ?? ""}: ${str(event.message) ?? ""}` };
    case "policy_deny":
      return { kind: "failure", seq, text: `${str(event.tool) ?? ""} refused: ${str(event.reason) ?? ""}` };
    case "result": {
      const result = typeof event.result === "object" && event.result !== null ? (event.result as Record<string, unknown>) : {};
      return result.status === "success" ? null : { kind: "failure", seq, text: resultFailureText(result) };
    }
    case "attention":
      return { kind: "note", seq, text: str(event.reason) ?? "" };
    case "stalled":
      return { kind: "note", seq, text: str(event.lastStatement) ?? "the session went quiet" };
    default:
      return null;
  }
}

export function turnTranscript(events: readonly WorkerEvent[]): TurnTranscriptEntry[] {
  const entries: TurnTranscriptEntry[] = [];
  let run: WorkerEvent[] = [];
  const closeRun = () => {
    const last = run.at(-1);
    if (last === undefined) return;
    const starts = run.filter((e) => e.phase === "start").length;
    entries.push({ kind: "working", seq: last.seq, text: str(last.name) ?? "", count: starts > 0 ? starts : run.length });
    run = [];
  };
  for (const event of events) {
    if (event.type === "tool") {
      run.push(event);
      continue;
    }
    // Only a tool event continues a run; any other event ends it.
    closeRun();
    const entry = entryOf(event);
    if (entry !== null) entries.push(entry);
  }
  closeRun();
  return entries;
}

export function lastAssistantText(entries: readonly TurnTranscriptEntry[]): string {
  return entries.findLast((e) => e.kind === "assistant")?.text ?? "";
}
