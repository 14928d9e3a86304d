// The live stream client's cost, parser, decoding and hand-over per frame
// together: 20 MiB of normal events, and a burst of 100,000 small events,
// each fed in 64 KiB chunks as a socket hands them out. Prints the time to the
// last event handed over and the peak of the heap and buffers above where
// they started.
import { rolldown } from "rolldown";

const source = new URL("../apps/board/src/daemons/live-stream.ts", import.meta.url).pathname;
const bundle = await rolldown({ input: source, platform: "node", logLevel: "silent" });
const { output } = await bundle.generate({ format: "esm" });
const { openLiveStream } = await import(`data:text/javascript;base64,${Buffer.from(output[0].code).toString("base64")}`);

const MiB = 1024 * 1024;
const chunk = 64 * 1024;
const encoder = new TextEncoder();

function body(bytes) {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) return controller.close();
      controller.enqueue(bytes.subarray(at, at + chunk));
      at += chunk;
    },
  });
}

const memory = () => {
  const m = process.memoryUsage();
  return m.heapUsed + m.arrayBuffers;
};

// Resolves with the time to the last event and the memory peak.
function run(text, expected) {
  const bytes = encoder.encode(text);
  global.gc?.();
  const base = memory();
  let peak = 0;
  let seen = 0;
  return new Promise((resolve) => {
    const started = performance.now();
    const stream = openLiveStream({
      daemon: "dispatch",
      events: {
        worker: (data) => {
          seen += data.length;
          peak = Math.max(peak, memory() - base);
          if (seen >= expected) {
            stream.close();
            resolve({ ms: performance.now() - started, peakMiB: peak / MiB });
          }
        },
      },
      fetch: async () => new Response(body(bytes), { status: 200, headers: { "content-type": "text/event-stream" } }),
      // A frame every 16 ms, as the page draws them.
      schedule: (go) => {
        const timer = setTimeout(go, 16);
        return () => clearTimeout(timer);
      },
    });
  });
}

const frame = (i, line) => `event: worker\nid: ${i}\ndata: {"jobId":"j1","event":{"seq":${i},"type":"log","t":"2026-01-01T00:00:00.000Z","line":"${line}"}}\n\n`;
let normal = "";
let normalCount = 0;
for (; normal.length < 20 * MiB; normalCount++) normal += frame(normalCount, "x".repeat(120));
let burst = "";
for (let i = 0; i < 100_000; i++) burst += frame(i, "ok");

const median = async (text, expected) => {
  const runs = [];
  for (let r = 0; r < 3; r++) runs.push(await run(text, expected));
  runs.sort((a, b) => a.ms - b.ms);
  return { ms: runs[1].ms, peakMiB: Math.max(...runs.map((x) => x.peakMiB)) };
};
const a = await median(normal, normalCount);
console.log(`stream_client_normal_20MiB_ms ${a.ms.toFixed(0)} (${normalCount} events; peak ${a.peakMiB.toFixed(1)} MiB above the start)`);
const b = await median(burst, 100_000);
console.log(`stream_client_burst_100k_ms ${b.ms.toFixed(0)} (${(burst.length / MiB).toFixed(1)} MiB; peak ${b.peakMiB.toFixed(1)} MiB above the start)`);
