import { fakeFetch, streamResponse } from "./testing/fake-fetch";
import { sseEventDataLimit, sseLineLimit } from "../utils/input-limits";
import { openSseStream, parseSseFrame, readSseMessages, SseLimitError, SseParser, toSseFrame, type SseFrame, type SseMessage } from "./sse";

// A stream in the daemon's usual shape, written with the given line end.
function sample(eol: string): string {
  return [
    `: keep-alive${eol}retry: 1000${eol}${eol}`,
    `event: transition${eol}id: 1${eol}data: {"jobId":"j1","to":"running"}${eol}${eol}`,
    `event: worker${eol}id: 2${eol}data: {"jobId":"j1",${eol}data: "line":"é"}${eol}${eol}`,
    `data: {"no":"event name"}${eol}${eol}`,
    `event: drop${eol}data: {"reason":"slow"}${eol}${eol}`,
    `event: unfinished${eol}data: {}`,
  ].join("");
}

const expected: SseFrame[] = [
  { event: "transition", id: 1, data: { jobId: "j1", to: "running" } },
  { event: "worker", id: 2, data: { jobId: "j1", line: "é" } },
  { event: "drop", data: { reason: "slow" } },
];

function frames(chunks: readonly string[]): SseFrame[] {
  const parser = new SseParser();
  return chunks.flatMap((chunk) => parser.push(chunk)).flatMap((m) => toSseFrame(m) ?? []);
}

describe("SSE framing", () => {
  describe.each([
    ["LF", "\n"],
    ["CRLF", "\r\n"],
    ["CR", "\r"],
  ])("with %s line ends", (_, eol) => {
    const text = sample(eol);

    it("reads the frames of one chunk and drops the unfinished last one", () => {
      expect(frames([text])).toEqual(expected);
    });

    it("reads the same frames however the text is split in two", () => {
      for (let cut = 1; cut < text.length; cut++)
        expect(frames([text.slice(0, cut), text.slice(cut)]), `cut at ${cut}`).toEqual(expected);
    });

    it("reads the same frames one character at a time", () => {
      expect(frames([...text])).toEqual(expected);
    });
  });

  it("treats CR CR and LF LF alike as the end of a message, and a lone CR before LF as one line end", () => {
    expect(frames(["event: a\rdata: 1\r\r", "event: b\ndata: 2\n\n", "event: c\r\ndata: 3\r\n\r\n"])).toEqual([
      { event: "a", data: 1 },
      { event: "b", data: 2 },
      { event: "c", data: 3 },
    ]);
    // A CR that ends a chunk and the LF that starts the next are one line end, not a blank line.
    expect(frames(["event: a\r", "\ndata: 1\r", "\n\r", "\n"])).toEqual([{ event: "a", data: 1 }]);
  });

  it("skips a byte-order mark at the start of the stream only", () => {
    expect(frames(["\uFEFFevent: a\ndata: 1\n\n"])).toEqual([{ event: "a", data: 1 }]);
  });
});

describe("SSE limits", () => {
  const L = sseLineLimit;
  const D = sseEventDataLimit;
  const lineOver = "the event stream was dropped: a line longer than 1 MiB";
  const dataOver = "the event stream was dropped: an event longer than 1 MiB";
  // A comment line of exactly n characters.
  const comment = (n: number) => `:${"x".repeat(n - 1)}`;
  // Two data lines whose joined value is exactly n characters.
  const dataOf = (n: number) => `data: ${"a".repeat(Math.floor((n - 1) / 2))}\ndata: ${"b".repeat(Math.ceil((n - 1) / 2))}\n`;
  const before = "event: a\ndata: 1\n\n";
  const after = "event: b\ndata: 2\n\n";

  function run(chunks: readonly string[]) {
    const parser = new SseParser();
    const messages = chunks.flatMap((chunk) => parser.push(chunk));
    return { events: messages.map((m) => m.event), failure: parser.failure };
  }

  it.each<[string, string[], string[], string | null]>([
    ["a line at the limit", [before, `${comment(L)}\n`, after], ["a", "b"], null],
    ["a line one over", [before, `${comment(L + 1)}\n`, after], ["a"], lineOver],
    ["a line at the limit ended by CR, LF in the next chunk", [before, `${comment(L)}\r`, `\n${after}`], ["a", "b"], null],
    ["a line one over, cut into many chunks", [before, ...comment(L + 1).match(/.{1,65536}/gs)!, `\n${after}`], ["a"], lineOver],
    ["an unfinished line at the limit", [before, comment(L)], ["a"], null],
    ["an unfinished line one over, before any line end", [before, comment(L), "x"], ["a"], lineOver],
    ["event data at the limit", [before, `event: c\n${dataOf(D)}\n`, after], ["a", "c", "b"], null],
    ["event data one over", [before, `event: c\n${dataOf(D + 1)}\n`, after], ["a"], dataOver],
    ["event data one over, a chunk per line", [before, "event: c\n", ...dataOf(D + 1).split(/(?<=\n)/), `\n${after}`], ["a"], dataOver],
  ])("%s", (_, chunks, events, failure) => {
    const got = run(chunks);
    expect(got.events).toEqual(events);
    expect(got.failure).toBe(failure);
  });

  it("ends the stream with the limit's error after the frames before it, and stops reading the body", async () => {
    let pulls = 0;
    const cancel = vi.fn();
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulls += 1;
        controller.enqueue(new TextEncoder().encode(pulls === 1 ? `${before}data: ` : "y".repeat(64 * 1024)));
      },
      cancel,
    });
    const http = fakeFetch().answer(new Response(endless, { status: 200, headers: { "content-type": "text/event-stream" } }));
    const seen: string[] = [];
    const failure = await (async () => {
      for await (const frame of openSseStream({ endpoint: "http://127.0.0.1:1", fetch: http.fetch })) seen.push(frame.event);
    })().catch((e: unknown) => e);
    expect(seen).toEqual(["a"]);
    expect(failure).toBeInstanceOf(SseLimitError);
    expect((failure as Error).message).toBe(lineOver);
    expect(cancel).toHaveBeenCalled();
    expect(pulls).toBeLessThan(L / (64 * 1024) + 4);
  });
});

describe("parseSseFrame", () => {
  it.each<[string, string, SseFrame | null]>([
    ["a worker frame with a numeric id", "event: worker\nid: 7\ndata: {}", { event: "worker", id: 7, data: {} }],
    ["an id that is not a number", "event: worker\nid: seven\ndata: {}", { event: "worker", data: {} }],
    ["the last of two ids", "event: x\nid: 1\nid: 2\ndata: 0", { event: "x", id: 2, data: 0 }],
    ["an event name with blanks around it", "event:   transition  \ndata: {}", { event: "transition", data: {} }],
    ["the last of two event names", "event: a\nevent: b\ndata: 1", { event: "b", data: 1 }],
    ["data split over lines", 'event: t\ndata: {\ndata: }', { event: "t", data: {} }],
    ["data without a blank after the colon", 'event: t\ndata:"x"', { event: "t", data: "x" }],
    ["data that keeps its second blank", 'event: t\ndata:  "x"', { event: "t", data: "x" }],
    ["comments and unknown fields", ": hi\nevent: t\nretry: 5\nfoo: bar\ndata: 1", { event: "t", data: 1 }],
    ["only a data line", "data: {}", null],
    ["only an event line", "event: t", null],
    ["data that is not JSON", "event: t\ndata: {oops", null],
  ])("%s", (_, text, frame) => {
    expect(parseSseFrame(text)).toEqual(frame);
  });
});

describe("openSseStream", () => {
  it("decodes a character split between chunks whole", async () => {
    const bytes = new TextEncoder().encode('event: m\ndata: {"t":"é"}\n\n');
    const split = bytes.indexOf(0xc3) + 1;
    const http = fakeFetch().answer(streamResponse([bytes.slice(0, split), bytes.slice(split)]));
    const seen: SseFrame[] = [];
    for await (const frame of openSseStream({ endpoint: "http://127.0.0.1:9790", fetch: http.fetch })) seen.push(frame);
    expect(seen).toEqual([{ event: "m", data: { t: "é" } }]);
    expect(http.requests[0]).toMatchObject({ url: "http://127.0.0.1:9790/events", headers: { accept: "text/event-stream" } });
  });

  it("fails a refused stream naming its status and full address", async () => {
    const http = fakeFetch().answer(new Response("no", { status: 401 }));
    const stream = openSseStream({ endpoint: "http://127.0.0.1:9790", query: { jobId: "j" }, fetch: http.fetch });
    await expect(stream.next()).rejects.toThrow("sse subscribe failed: HTTP 401 from http://127.0.0.1:9790/events?jobId=j");
  });

  it("cancels the body when the consumer stops early", async () => {
    const cancel = vi.fn();
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode("event: a\ndata: 1\n\n"));
      },
      cancel,
    });
    const http = fakeFetch().answer(new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } }));
    for await (const frame of openSseStream({ endpoint: "http://127.0.0.1:1", fetch: http.fetch })) {
      expect(frame.event).toBe("a");
      break;
    }
    expect(cancel).toHaveBeenCalled();
  });
});

describe("the standard's parsing rules, read from a body", () => {
  const bytes = (...parts: (string | number[])[]) =>
    parts.flatMap((p) => (typeof p === "string" ? [...new TextEncoder().encode(p)] : p));
  const BOM = [0xef, 0xbb, 0xbf];
  type Case = [string, number[], SseMessage[], string, number | null];
  // A message; `last` is the stream's last event id when it was dispatched.
  const m = (data: string, event: string | null = null, id: string | null = null, last = id ?? "") => ({ event, data, id, lastEventId: last });

  // Each body is read whole, and again one byte per read.
  async function read(body: number[], chunked: boolean) {
    const chunks = chunked ? body.map((b) => new Uint8Array([b])) : [new Uint8Array(body)];
    const parser = new SseParser();
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(chunk);
        controller.close();
      },
    });
    const messages = [];
    for await (const batch of readSseMessages(stream, parser)) messages.push(...batch);
    return { messages, lastEventId: parser.lastEventId, retry: parser.retry };
  }

  it.each<Case>([
    ["LF, CR and CRLF line ends", bytes("data: a\ndata: b\r\rdata: c\r\n\r\n"), [m("a\nb"), m("c")], "", null],
    ["one BOM is dropped", bytes(BOM, "data: x\n\n"), [m("x")], "", null],
    ["a second BOM is part of the first field's name", bytes(BOM, BOM, "data: x\n\ndata: y\n\n"), [m("y")], "", null],
    ["a comment", bytes(": hello\ndata: x\n\n"), [m("x")], "", null],
    ["a field without a colon has an empty value", bytes("data\ndata\n\n"), [m("\n")], "", null],
    ["one space after the colon is stripped, not two", bytes("data:  x\ndata:y\n\n"), [m(" x\ny")], "", null],
    ["an id holding NUL is ignored", bytes("id: 1\ndata: a\n\nid: 2\u00003\ndata: b\n\n"), [m("a", null, "1"), m("b", null, null, "1")], "1", null],
    ["an id-only block sets the last event id", bytes("id: 7\n\n"), [], "7", null],
    ["an id-only block sets the next event's last event id", bytes("id: 7\n\ndata: after\n\n"), [m("after", null, null, "7")], "7", null],
    ["the last event id stays until an id changes it", bytes("id: 4\ndata: a\n\ndata: b\n\n"), [m("a", null, "4"), m("b", null, null, "4")], "4", null],
    ["an empty id clears it", bytes("id: 4\ndata: a\n\nid\ndata: b\n\n"), [m("a", null, "4"), m("b", null, "")], "", null],
    ["retry in digits", bytes("retry: 2500\n\n"), [], "", 2500],
    ["retry with anything but digits is ignored", bytes("retry: 2500\n\nretry: 10s\n\nretry: -1\n\nretry: 1.5\n\n"), [], "", 2500],
    ["unknown fields are ignored", bytes("foo: bar\nDATA: no\ndata: x\n\n"), [m("x")], "", null],
    ["the event type is reset after each event", bytes("event: a\ndata: 1\n\ndata: 2\n\n"), [m("1", "a"), m("2")], "", null],
    ["an empty event field", bytes("event:\ndata: x\n\n"), [m("x", "")], "", null],
    ["no event without a blank line after it", bytes("data: x\n"), [], "", null],
    ["an id in an unended block does not count", bytes("data: a\n\nid: 9\ndata: b"), [m("a")], "", null],
    ["invalid UTF-8 becomes U+FFFD", bytes("data: a", [0xff, 0xc3], "b\n\n"), [m("a\uFFFD\uFFFDb")], "", null],
    ["a character split between reads arrives whole", bytes("data: é€\n\n"), [m("é€")], "", null],
  ])("%s", async (_, body, messages, lastEventId, retry) => {
    for (const chunked of [false, true]) {
      const got = await read(body, chunked);
      expect(got, chunked ? "one byte per read" : "one read").toEqual({ messages, lastEventId, retry });
    }
  });
});
