// Server-sent events, framed as the published standard says: lines end in
// CR, LF or CRLF (also when split between chunks), a blank line ends a
// message, and an unfinished message at the end of the body is dropped.
import { parseJson } from "../bridge/json";
import { daemonAnswerTimeoutMs, sseEventDataLimit, sseLineLimit, textSize } from "../utils/input-limits";

// One message as the standard's parser sees it.
export interface SseMessage {
  // The block's own "event" field, or null when it had none.
  event: string | null;
  data: string;
  // The block's own "id" field, or null when it had none.
  id: string | null;
  // The stream's last event id when the message was dispatched: set by an
  // "id" field of this block or of an earlier one, with or without data.
  lastEventId: string;
}

export interface SseFrame {
  event: string;
  id?: number;
  data: unknown;
}

export interface SseLimits {
  line: number;
  eventData: number;
}

// Ends a stream whose line or event passed its limit; not a dropped connection.
export class SseLimitError extends Error {
  override name = "SseLimitError";
  constructor(
    // What passed the limit: "a line longer than 1 MiB".
    readonly what: string,
  ) {
    super(sseDroppedText(what));
  }
}

export function sseDroppedText(what: string): string {
  return `the event stream was dropped: ${what}`;
}

class Block {
  event: string | null = null;
  data: string[] = [];
  dataLength = 0;
  id: string | null = null;
  retry: number | null = null;

  // Answers false when the event's data would pass the limit.
  line(line: string, dataLimit: number): boolean {
    if (line.startsWith(":")) return true;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") this.event = value;
    else if (field === "data") {
      this.dataLength += (this.data.length > 0 ? 1 : 0) + value.length;
      if (this.dataLength > dataLimit) return false;
      this.data.push(value);
    } else if (field === "id" && !value.includes("\0")) this.id = value;
    else if (field === "retry" && /^[0-9]+$/.test(value)) this.retry = Number(value);
    // Unknown fields change nothing.
    return true;
  }

  take(lastEventId: string): SseMessage | null {
    const message = this.data.length === 0 ? null : { event: this.event, data: this.data.join("\n"), id: this.id, lastEventId };
    this.event = null;
    this.data = [];
    this.dataLength = 0;
    this.id = null;
    return message;
  }
}

// Scans each chunk once and keeps only the unfinished last line, so the cost
// is linear in the text and the memory bounded by the limits. Past a limit
// the parser stops: `failure` says why, and later chunks are ignored.
export class SseParser {
  private pending = "";
  private started = false;
  private afterCR = false;
  private block = new Block();
  private failedWhat: string | null = null;
  private lastId = "";
  private retryMs: number | null = null;

  constructor(
    private readonly limits: SseLimits = { line: sseLineLimit, eventData: sseEventDataLimit },
    lastEventId = "",
  ) {
    this.lastId = lastEventId;
  }

  get failure(): string | null {
    return this.failedWhat === null ? null : sseDroppedText(this.failedWhat);
  }

  // What passed its limit ("a line longer than 1 MiB"), once the parser stopped.
  get failureWhat(): string | null {
    return this.failedWhat;
  }

  // The last event id the stream set, kept across blocks (also one without
  // data) until an "id" field changes it; sent back as Last-Event-ID.
  get lastEventId(): string {
    return this.lastId;
  }

  // The reconnection time the stream asked for with "retry", in ms.
  get retry(): number | null {
    return this.retryMs;
  }

  // Characters kept between chunks: the unfinished line and the event's data.
  get held(): number {
    return this.pending.length + this.block.dataLength;
  }

  // Feeds decoded text; answers the messages it completed.
  push(text: string): SseMessage[] {
    const out: SseMessage[] = [];
    if (this.failedWhat !== null) return out;
    let chunk = text;
    if (!this.started && chunk !== "") {
      this.started = true;
      if (chunk.startsWith("\uFEFF")) chunk = chunk.slice(1);
    }
    // A CR that ended the last chunk already ended its line.
    if (this.afterCR && chunk.startsWith("\n")) chunk = chunk.slice(1);
    if (text !== "") this.afterCR = chunk.endsWith("\r");
    const lineEnd = /\r\n|\r|\n/g;
    let start = 0;
    for (let match = lineEnd.exec(chunk); match; match = lineEnd.exec(chunk)) {
      const line = this.pending + chunk.slice(start, match.index);
      this.pending = "";
      start = match.index + match[0].length;
      if (line.length > this.limits.line) return this.fail(out, `a line longer than ${textSize(this.limits.line)}`);
      if (line === "") {
        if (this.block.id !== null) this.lastId = this.block.id;
        const message = this.block.take(this.lastId);
        if (message) out.push(message);
      } else {
        if (!this.block.line(line, this.limits.eventData))
          return this.fail(out, `an event longer than ${textSize(this.limits.eventData)}`);
        if (this.block.retry !== null) {
          this.retryMs = this.block.retry;
          this.block.retry = null;
        }
      }
    }
    this.pending += chunk.slice(start);
    if (this.pending.length > this.limits.line) return this.fail(out, `a line longer than ${textSize(this.limits.line)}`);
    return out;
  }

  private fail(out: SseMessage[], what: string): SseMessage[] {
    this.failedWhat = what;
    this.pending = "";
    this.block = new Block();
    return out;
  }
}

// The board's reading of a message: a named event with JSON data.
export function toSseFrame(message: SseMessage): SseFrame | null {
  const event = message.event?.trim() ?? "";
  if (event === "") return null;
  const parsed = parseJson(message.data);
  if (!parsed.ok) return null;
  const frame: SseFrame = { event, data: parsed.value };
  const idText = message.id?.trim() ?? "";
  if (idText !== "" && Number.isFinite(Number(idText))) frame.id = Number(idText);
  return frame;
}

export function parseSseFrame(text: string): SseFrame | null {
  const parser = new SseParser();
  const [message] = parser.push(`${text}\n\n`);
  return message ? toSseFrame(message) : null;
}

export type SseQuery = Readonly<Record<string, string | undefined>>;

export function streamUrl(endpoint: string, path: string, query: SseQuery = {}): string {
  const url = new URL(path, endpoint);
  for (const [key, value] of Object.entries(query)) if (value !== undefined) url.searchParams.append(key, value);
  return url.toString();
}

export interface SseRequest {
  endpoint: string;
  path?: string;
  query?: SseQuery;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  fetch?: typeof fetch;
  // Sent as Last-Event-ID when not empty.
  lastEventId?: string;
  // The daemon named when it does not answer in time.
  daemon?: string;
  timeoutMs?: number;
}

// A stream the daemon refused: an answer other than 200 with text/event-stream.
export class SseRefusedError extends Error {
  override name = "SseRefusedError";
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

// No answer to the request within its time.
export class DaemonTimeoutError extends Error {
  override name = "DaemonTimeoutError";
  constructor(
    message: string,
    // The time limit that passed.
    readonly ms = 0,
  ) {
    super(message);
  }
}

export function daemonTimeoutText(daemon: string, ms: number): string {
  return `the ${daemon} daemon did not answer within ${Math.round(ms / 1000)} s`;
}

// The MIME type's essence is text/event-stream, whatever its parameters.
export function isEventStreamType(contentType: string | null): boolean {
  return (contentType ?? "").split(";")[0]!.trim().toLowerCase() === "text/event-stream";
}

export interface SseResponse {
  url: string;
  body: ReadableStream<Uint8Array>;
  // Lets go of the caller's abort signal once the body is read; called by readSseMessages.
  release: () => void;
}

// Sends the request and checks the answer as the standard says; the time
// limit covers the wait for the answer's head, not the stream after it.
export async function openSseResponse(request: SseRequest): Promise<SseResponse> {
  const url = streamUrl(request.endpoint, request.path ?? "/events", request.query);
  const fetcher = request.fetch ?? ((input, init) => fetch(input, init));
  const timeoutMs = request.timeoutMs ?? daemonAnswerTimeoutMs;
  const controller = new AbortController();
  const outer = request.signal;
  const stop = () => controller.abort(outer?.reason);
  // The listener goes with this request, so that a signal shared by many reconnects holds none of the old ones.
  const release = () => outer?.removeEventListener("abort", stop);
  if (outer?.aborted) stop();
  else outer?.addEventListener("abort", stop, { once: true });
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Also when the fetch given does not end on an abort.
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new DaemonTimeoutError(daemonTimeoutText(request.daemon ?? "dispatch", timeoutMs), timeoutMs));
    }, timeoutMs);
  });
  // Only headers that need no preflight, but for a resumed stream's Last-Event-ID.
  const headers: Record<string, string> = { ...request.headers, accept: "text/event-stream" };
  if (request.lastEventId) headers["last-event-id"] = request.lastEventId;
  let response: Response;
  try {
    response = await Promise.race([fetcher(url, { method: "GET", headers, signal: controller.signal }), late]);
  } catch (error) {
    release();
    throw error;
  } finally {
    clearTimeout(timer);
    late.catch(() => undefined);
  }
  const type = response.headers.get("content-type");
  if (response.status !== 200 || !response.body || !isEventStreamType(type)) {
    release();
    await response.body?.cancel().catch(() => undefined);
    if (response.status !== 200 || !response.body)
      throw new SseRefusedError(`sse subscribe failed: HTTP ${response.status} from ${url}`, response.status);
    throw new SseRefusedError(`sse subscribe failed: ${url} answered ${type ?? "no content type"}, not an event stream`, 200);
  }
  return { url, body: response.body, release };
}

// The messages of each chunk as it arrives, decoded with invalid bytes as
// U+FFFD and the one leading BOM left to the parser. Past a limit it fails
// with SseLimitError; the body is cancelled, and `release` called, however the reading ends.
export async function* readSseMessages(
  body: ReadableStream<Uint8Array>,
  parser: SseParser = new SseParser(),
  release: () => void = () => undefined,
): AsyncGenerator<SseMessage[], void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        // A last character cut short; whatever is left is an unfinished message, which is dropped.
        parser.push(decoder.decode());
        break;
      }
      const messages = parser.push(decoder.decode(value, { stream: true }));
      if (messages.length > 0) yield messages;
      if (parser.failureWhat !== null) throw new SseLimitError(parser.failureWhat);
    }
  } finally {
    release();
    reader.cancel().catch(() => undefined);
  }
}

// Opens the stream; rejects when it cannot be sent or is refused, and
// otherwise answers the frames of the body. A parser given is the one the
// body is read with, so its last event id can be read after.
export async function connectSse(
  request: SseRequest,
  parser: SseParser = new SseParser(),
): Promise<AsyncGenerator<SseFrame, void, undefined>> {
  const { body, release } = await openSseResponse(request);
  return readFrames(body, parser, release);
}

async function* readFrames(body: ReadableStream<Uint8Array>, parser: SseParser, release: () => void): AsyncGenerator<SseFrame, void, undefined> {
  for await (const messages of readSseMessages(body, parser, release))
    for (const message of messages) {
      const frame = toSseFrame(message);
      if (frame) yield frame;
    }
}

export async function* openSseStream(request: SseRequest): AsyncGenerator<SseFrame, void, undefined> {
  yield* await connectSse(request);
}
