import { daemonAnswerLimit } from "../utils/input-limits";
import { AnswerTooLargeError, readAnswerText } from "./answer-body";

const limit = daemonAnswerLimit;

// A body that hands out `size` bytes in 64 KiB chunks and records how far it was read.
function body(size: number, headers: Record<string, string> = {}) {
  const seen = { pulled: 0, cancelled: false };
  const chunk = 64 * 1024;
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      const n = Math.min(chunk, size - seen.pulled);
      if (n <= 0) return controller.close();
      seen.pulled += n;
      controller.enqueue(new Uint8Array(n).fill(0x61));
    },
    cancel() {
      seen.cancelled = true;
    },
  });
  return { response: new Response(stream, { headers }), seen };
}

describe("readAnswerText", () => {
  it.each<[string, number, Record<string, string>, boolean]>([
    ["a body at the limit", limit, {}, true],
    ["a body one byte over", limit + 1, {}, false],
    ["a declared length at the limit", limit, { "content-length": String(limit) }, true],
    ["a declared length one over", limit + 1, { "content-length": String(limit + 1) }, false],
  ])("%s", async (_, size, headers, passes) => {
    const { response, seen } = body(size, headers);
    const read = readAnswerText(response);
    if (passes) expect((await read).length).toBe(size);
    else {
      await expect(read).rejects.toThrow(new AnswerTooLargeError("the answer is over 4 MiB"));
      expect(seen.cancelled).toBe(true);
    }
  });

  it("stops reading at the limit, and reads nothing past a declared length over it", async () => {
    const endless = body(Number.MAX_SAFE_INTEGER);
    await expect(readAnswerText(endless.response)).rejects.toThrow(AnswerTooLargeError);
    expect(endless.seen.pulled).toBeLessThanOrEqual(limit + 2 * 64 * 1024);
    const declared = body(limit * 8, { "content-length": String(limit * 8) });
    await expect(readAnswerText(declared.response)).rejects.toThrow(AnswerTooLargeError);
    expect(declared.seen.pulled).toBeLessThanOrEqual(2 * 64 * 1024);
  });

  it("decodes a character split between chunks, and answers an empty body as empty text", async () => {
    const bytes = new TextEncoder().encode('{"t":"é"}');
    const cut = bytes.indexOf(0xc3) + 1;
    const split = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, cut));
        controller.enqueue(bytes.slice(cut));
        controller.close();
      },
    });
    expect(await readAnswerText(new Response(split))).toBe('{"t":"é"}');
    expect(await readAnswerText(new Response(null, { status: 204 }))).toBe("");
  });
});
