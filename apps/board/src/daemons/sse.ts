// Server-sent events, framed as the published standard says: lines end in
// CR, LF or CRLF (also when split between chunks), a blank line ends a
// message, and an unfinished message at the end of the body is dropped.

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

class Block {
  event: string | null = null;
  data: string[] = [];
  id: string | null = null;

  line(line: string): void {
    if (line.startsWith(":")) return;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") this.event = value;
    else if (field === "data") this.data.push(value);
    else if (field === "id" && !value.includes("\0")) this.id = value;
    // "retry" and unknown fields change nothing the board uses.
  }

  take(): SseMessage | null {
    const message = this.data.length === 0 ? null : { event: this.event, data: this.data.join("\n"), id: this.id };
    this.event = null;
    this.data = [];
    this.id = null;
    return message;
  }
}

export class SseParser {
  private buffer = "";
  private started = false;
  private afterCR = false;
  private readonly block = new Block();

  // Feeds decoded text; answers the messages it completed.
  push(text: string): SseMessage[] {
    let chunk = text;
    if (!this.started && chunk !== "") {
      this.started = true;
      if (chunk.startsWith("\uFEFF")) chunk = chunk.slice(1);
    }
    // A CR that ended the last chunk already ended its line.
    if (this.afterCR && chunk.startsWith("\n")) chunk = chunk.slice(1);
    if (text !== "") this.afterCR = chunk.endsWith("\r");
    this.buffer += chunk;
    const out: SseMessage[] = [];
    const lineEnd = /\r\n|\r|\n/g;
    let start = 0;
    for (let match = lineEnd.exec(this.buffer); match; match = lineEnd.exec(this.buffer)) {
      const line = this.buffer.slice(start, match.index);
      start = match.index + match[0].length;
      if (line === "") {
        const message = this.block.take();
        if (message) out.push(message);
      } else this.block.line(line);
    }
    this.buffer = this.buffer.slice(start);
    return out;
  }
}

// The board's reading of a message: a named event with JSON data.
export function toSseFrame(message: SseMessage): SseFrame | null {
  const event = message.event?.trim() ?? "";
  if (event === "") return null;
  let data: unknown;
  try {
    data = JSON.parse(message.data);
  } catch {
    return null;
  }
  const frame: SseFrame = { event, data };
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
