// The event-stream parser's cost: 20 MiB of one line against 20 MiB of
// normal events, both fed in 64 KiB chunks as a socket hands them out. The
// one line runs with the limits lifted so the whole of it is scanned; then
// with the board's limits, where the stream ends at the first MiB.
import { rolldown } from "rolldown";

const source = new URL("../apps/board/src/daemons/sse.ts", import.meta.url).pathname;
const bundle = await rolldown({ input: source, platform: "node", logLevel: "silent" });
const { output } = await bundle.generate({ format: "esm" });
const { SseParser } = await import(`data:text/javascript;base64,${Buffer.from(output[0].code).toString("base64")}`);

const size = 20 * 1024 * 1024;
const chunk = 64 * 1024;
const chunksOf = (text) => Array.from({ length: Math.ceil(text.length / chunk) }, (_, i) => text.slice(i * chunk, (i + 1) * chunk));
let events = "";
for (let i = 0; events.length < size; i++)
  events += `event: worker\nid: ${i}\ndata: {"jobId":"j1","event":{"seq":${i},"type":"log","line":"${"x".repeat(120)}"}}\n\n`;
const inputs = {
  normal: chunksOf(events.slice(0, size)),
  one_line: chunksOf(`data: ${"y".repeat(size - 6)}`),
};
const unlimited = { line: Infinity, eventData: Infinity };

const time = (chunks, limits) => {
  const runs = [];
  for (let r = 0; r < 3; r++) {
    const parser = new SseParser(limits);
    const t = performance.now();
    let count = 0;
    for (const piece of chunks) {
      count += parser.push(piece).length;
      if (parser.failure !== null) break;
    }
    runs.push(performance.now() - t);
    if (count < 0) throw new Error("unreachable");
  }
  return runs.sort((a, b) => a - b)[1];
};

const normal = time(inputs.normal, unlimited);
const oneLine = time(inputs.one_line, unlimited);
console.log(`sse_parse_normal_20MiB_ms ${normal.toFixed(0)}`);
console.log(`sse_parse_one_line_20MiB_ms ${oneLine.toFixed(0)} (aim <= normal, ${(oneLine / normal).toFixed(2)} of it)`);
console.log(`sse_parse_one_line_limited_ms ${time(inputs.one_line, undefined).toFixed(1)} (ends at the 1 MiB line limit)`);
