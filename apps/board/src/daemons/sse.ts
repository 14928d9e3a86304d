// Server-sent events, framed as the published standard says: lines end in
// CR, LF or CRLF (also when split between chunks), a blank line ends a
// message, and an unfinished message at the end of the body is dropped.
import { parseJson } from "../bridge/json";
import { sseEventDataLimit, sseLineLimit, textSize } from "../utils/input-limits";

// One message as the standard's parser sees it.
export interface SseMessage {
  // The block's own "event" field, or null when it had none.
  event: string | null;
  data: string;
  // The block's own "id" field, or null when it had none.
  id: string | null;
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
}

class Block {
  event: string | null = null;
  data: string[] = [];
  dataLength = 0;
  id: string | null = null;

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
    // "retry" and unknown fields change nothing the board uses.
    return true;
  }

  take(): SseMessage | null {
    const message = this.data.length === 0 ? null : { event: this.event, data: this.data.join("\n"), id: this.id };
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
  private failed: string | null = null;

  constructor(private readonly limits: SseLimits = { line: sseLineLimit, eventData: sseEventDataLimit }) {}

  get failure(): string | null {
    return this.failed;
  }

  // Characters kept between chunks: the unfinished line and the event's data.
  get held(): number {
    return this.pending.length + this.block.dataLength;
  }

  // Feeds decoded text; answers the messages it completed.
  push(text: string): SseMessage[] {
    const out: SseMessage[] = [];
    if (this.failed !== null) return out;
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
      if (line.length > this.limits.line) return this.fail(out, `a line over ${textSize(this.limits.line)}`);
      if (line === "") {
        const message = this.block.take();
        if (message) out.push(message);
      } else if (!this.block.line(line, this.limits.eventData))
        return this.fail(out, `an event with data over ${textSize(this.limits.eventData)}`);
    }
    this.pending += chunk.slice(start);
    if (this.pending.length > this.limits.line) return this.fail(out, `a line over ${textSize(this.limits.line)}`);
    return out;
  }

  private fail(out: SseMessage[], what: string): SseMessage[] {
    this.failed = `the event stream sent ${what}`;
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
}

// Opens the stream; rejects when it cannot be sent or is refused, and
// otherwise answers the frames of the body.
export async function connectSse(request: SseRequest): Promise<AsyncGenerator<SseFrame, void, undefined>> {
  const url = streamUrl(request.endpoint, request.path ?? "/events", request.query);
  const fetcher = request.fetch ?? ((input, init) => fetch(input, init));
  const response = await fetcher(url, {
    method: "GET",
    headers: { ...request.headers, accept: "text/event-stream" },
    ...(request.signal ? { signal: request.signal } : {}),
  });
  if (!response.ok || !response.body) {
    await response.body?.cancel().catch(() => undefined);
    throw new Error(`sse subscribe failed: HTTP ${response.status} from ${url}`);
  }
  return readFrames(response.body);
}

async function* readFrames(body: ReadableStream<Uint8Array>): AsyncGenerator<SseFrame, void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const parser = new SseParser();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (const message of parser.push(decoder.decode(value, { stream: true }))) {
        const frame = toSseFrame(message);
        if (frame) yield frame;
      }
      if (parser.failure !== null) throw new SseLimitError(parser.failure);
    }
    // Whatever is left is an unfinished message, which is dropped.
  } finally {
    // Releases the connection however the reading ended.
    reader.cancel().catch(() => undefined);
  }
}

export async function* openSseStream(request: SseRequest): AsyncGenerator<SseFrame, void, undefined> {
  yield* await connectSse(request);
}
