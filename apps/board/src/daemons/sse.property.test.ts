import fc from "fast-check";
import { fakeFetch, streamResponse } from "./testing/fake-fetch";
import { openSseStream, SseParser, type SseFrame, type SseMessage } from "./sse";

// Cut points into a text or byte length: any chunking, empty chunks included.
function cutsOf(length: number) {
  return fc.array(fc.integer({ min: 0, max: length }), { maxLength: 12 }).map((cuts) => [...cuts].sort((a, b) => a - b));
}

function split<T extends string | Uint8Array>(whole: T, cuts: number[]): T[] {
  const pieces: T[] = [];
  let from = 0;
  for (const cut of [...cuts, whole.length]) {
    pieces.push(whole.slice(from, cut) as T);
    from = cut;
  }
  return pieces;
}

const feed = (chunks: string[]) => {
  const parser = new SseParser();
  return chunks.flatMap((chunk) => parser.push(chunk));
};

// Text made of the characters that matter to the framing.
const streamText = fc
  .array(fc.constantFrom("\r", "\n", "\r\n", ":", " ", "data", "event", "id", "x", "é", "\uFEFF", "\0"), { maxLength: 60 })
  .map((parts) => parts.join(""));

const lineText = fc.string({ maxLength: 12 }).filter((s) => !/[\r\n]/.test(s));
const eol = fc.constantFrom("\n", "\r", "\r\n");
const message = fc.record({
  event: fc.option(lineText, { nil: null }),
  data: fc.array(lineText, { minLength: 1, maxLength: 3 }),
  id: fc.option(lineText.filter((s) => !s.includes("\0")), { nil: null }),
});

describe("SseParser under any chunking", () => {
  it("answers the same messages however the text is cut", () => {
    fc.assert(
      fc.property(
        streamText.chain((text) => fc.tuple(fc.constant(text), cutsOf(text.length))),
        ([text, cuts]) => {
          expect(feed(split(text, cuts))).toEqual(feed([text]));
        },
      ),
    );
  });

  it("reads back the messages a writer framed, with any line ends", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(message, eol), { maxLength: 5 }), fc.nat(), (written, seed) => {
        const text = written
          .map(([m, end]) => {
            const lines = [
              ...(m.event === null ? [] : [`event: ${m.event}`]),
              ...(m.id === null ? [] : [`id: ${m.id}`]),
              ...m.data.map((d) => `data: ${d}`),
            ];
            return lines.map((l) => l + end).join("") + end;
          })
          .join("");
        const cuts = text.length === 0 ? [] : [seed % (text.length + 1)];
        // The last event id carries over blocks that set none.
        let lastEventId = "";
        const expected: SseMessage[] = written.map(([m]) => {
          if (m.id !== null) lastEventId = m.id;
          return { event: m.event, id: m.id, data: m.data.join("\n"), lastEventId };
        });
        expect(feed(split(text, cuts))).toEqual(expected);
      }),
    );
  });
});

describe("SseParser with small limits under any input", () => {
  const limits = { line: 8, eventData: 12 };
  const anyText = fc.oneof(streamText, fc.string({ unit: "binary", maxLength: 80 }));

  it("holds no more than its limits and ends as one-chunk parsing does: the same events, or the same failure", () => {
    fc.assert(
      fc.property(
        anyText.chain((text) => fc.tuple(fc.constant(text), cutsOf(text.length))),
        ([text, cuts]) => {
          const whole = new SseParser(limits);
          const expected = whole.push(text);
          const parser = new SseParser(limits);
          const got: SseMessage[] = [];
          for (const chunk of split(text, cuts)) {
            got.push(...parser.push(chunk));
            expect(parser.held).toBeLessThanOrEqual(limits.line + limits.eventData);
          }
          expect(got).toEqual(expected);
          expect(parser.failure).toBe(whole.failure);
          if (parser.failure !== null) expect(parser.held).toBe(0);
        },
      ),
      { numRuns: 500 },
    );
  });
});

describe("openSseStream under any byte chunking", () => {
  const frame = fc.record({
    event: fc.stringMatching(/^[a-z]{1,8}$/),
    id: fc.nat({ max: 1000 }),
    data: fc.jsonValue(),
  });

  it("yields the frames the server sent, even with characters cut between reads", async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.array(frame, { maxLength: 4 }).chain((frames) => {
          const bytes = new TextEncoder().encode(
            frames.map((f) => `event: ${f.event}\nid: ${f.id}\ndata: ${JSON.stringify(f.data)}\n\n`).join(""),
          );
          return fc.tuple(fc.constant(frames), fc.constant(bytes), cutsOf(bytes.length));
        }),
        async ([frames, bytes, cuts]) => {
          const fetch = fakeFetch().answer(streamResponse(split(bytes, cuts)));
          const got: SseFrame[] = [];
          for await (const f of openSseStream({ endpoint: "http://127.0.0.1:1", fetch: fetch.fetch })) got.push(f);
          expect(got).toEqual(frames.map((f) => ({ event: f.event, id: f.id, data: JSON.parse(JSON.stringify(f.data)) })));
        },
      ),
      { numRuns: 60 },
    );
  });
});
