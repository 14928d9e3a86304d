// The dispatch daemon's job event stream, read over HTTP. It does not
// reconnect, and the token never shows in its errors.
import { hasStrings, isObject } from "../bridge/guards";
import { errorMessage } from "../bridge/result";
import { isWorkerEvent, type WorkerEvent } from "./dispatch-types";
import { openSseStream, type SseFrame } from "./sse";

export interface JobEventFilter {
  jobId?: string;
  caller?: string;
  callerJobId?: string;
  kind?: string;
}

export type JobEvent =
  | { type: "hello"; filter: Record<string, unknown>; at: string }
  | { type: "drop"; reason: string }
  | ({ type: "transition"; seq: number } & Record<string, unknown>)
  | { type: "worker"; seq: number; jobId: string; caller: string; callerJobId: string | null; event: WorkerEvent };

export function toJobEvent(frame: SseFrame): JobEvent | null {
  const data = isObject(frame.data) ? frame.data : {};
  const seq = frame.id ?? 0;
  switch (frame.event) {
    case "hello":
      return { type: "hello", filter: isObject(data.filter) ? data.filter : {}, at: typeof data.at === "string" ? data.at : "" };
    case "drop":
      return { type: "drop", reason: typeof data.reason === "string" ? data.reason : "unknown" };
    case "transition":
      return { type: "transition", seq, ...data } as JobEvent;
    case "worker":
      if (!hasStrings(data, "jobId") || !isWorkerEvent(data.event)) return null;
      return {
        type: "worker",
        seq,
        jobId: data.jobId,
        caller: typeof data.caller === "string" ? data.caller : "",
        callerJobId: typeof data.callerJobId === "string" ? data.callerJobId : null,
        event: data.event,
      };
    default:
      return null;
  }
}

// Replaces the token, plain and percent-encoded, with "REDACTED".
export function redactToken(error: unknown, token: string | null): unknown {
  if (!token) return error;
  const message = errorMessage(error);
  let hidden = message;
  for (const form of new Set([token, encodeURIComponent(token), new URLSearchParams({ t: token }).toString().slice(2)]))
    hidden = hidden.replaceAll(form, "REDACTED");
  return hidden === message ? error : new Error(hidden);
}

export interface JobStreamRequest {
  endpoint: string;
  token: () => string | null;
  filter: JobEventFilter;
  signal?: AbortSignal | undefined;
  fetch?: typeof fetch;
}

export async function* subscribeJobEvents(request: JobStreamRequest): AsyncGenerator<JobEvent, void, undefined> {
  const token = request.token();
  const { jobId, caller, callerJobId, kind } = request.filter;
  try {
    for await (const frame of openSseStream({
      endpoint: request.endpoint,
      path: "/events",
      query: { jobId, caller, callerJobId, kind, token: token || undefined },
      ...(request.signal ? { signal: request.signal } : {}),
      ...(request.fetch ? { fetch: request.fetch } : {}),
    })) {
      const event = toJobEvent(frame);
      if (event) yield event;
    }
  } catch (error) {
    throw redactToken(error, token);
  }
}
