// Hostile answers of the stand-in daemons, for the opt-in hostile tests: an
// event stream whose last line never ends, and a JSON answer of any size. Both
// are sent in chunks as the reader takes them, so the stand-in holds one chunk
// at a time, and both stop at `maxBytes` so a run that goes wrong still ends.
const MiB = 1024 * 1024;

function writeChunks(res, first, filler, { chunkBytes = 64 * 1024, maxBytes = 64 * MiB, last = '' } = {}) {
  const piece = filler.repeat(Math.ceil(chunkBytes / filler.length)).slice(0, chunkBytes);
  return new Promise((resolve) => {
    let sent = 0;
    let closed = false;
    const finish = () => {
      closed = true;
      resolve({ bytes: sent, endedByReader: sent < maxBytes });
    };
    res.on('close', finish);
    const pump = () => {
      while (!closed && sent < maxBytes) {
        const text = sent === 0 ? first : piece;
        sent += Buffer.byteLength(text);
        if (!res.write(text)) return res.once('drain', pump);
      }
      if (!closed) res.end(last);
    };
    pump();
  });
}

// Writes a `data:` line that does not end; resolves with the bytes written
// once the reader hangs up (or 1 GiB passed).
export function writeEndlessLine(res, options) {
  return writeChunks(res, 'data: ', 'x', { maxBytes: 1024 * MiB, ...options });
}

// Answers 200 with a JSON array of `bytes` or so, without a declared length.
export function writeOversizedJson(res, headers, bytes) {
  res.writeHead(200, { ...headers, 'content-type': 'application/json', 'cache-control': 'no-store' });
  return writeChunks(res, '["', 'x', { maxBytes: bytes, last: '"]' });
}

// Hostile event streams, for the opt-in hostile tests: while a mode lasts,
// every `/events` connection it matches gets it instead of the daemon's
// events. Modes: "endless-line" (a `data:` line that never ends), "long-line"
// (one 4 MiB line, ended, then the connection closed) and "flood" (small
// worker events at `perSecond`) and "refuse" (the stream refused with `status`).
export function createHostileStreams() {
  let active = null;
  const streamHead = (res, headers) =>
    res.writeHead(200, { ...headers, 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-cache' });

  function pumpEndless(res, stat) {
    const piece = 'x'.repeat(64 * 1024);
    let closed = false;
    const until = active.until;
    res.on('close', () => {
      closed = true;
      stat.endedByReader = Date.now() < until;
    });
    const pump = () => {
      while (!closed && Date.now() < until) {
        const text = stat.bytes === 0 ? 'data: ' : piece;
        stat.bytes += text.length;
        if (!res.write(text)) return res.once('drain', pump);
      }
      if (!closed) setTimeout(() => res.end(), 0);
    };
    pump();
  }

  function pumpFlood(res, stat, { perSecond, jobId }) {
    let closed = false;
    res.on('close', () => { closed = true; });
    const perTick = Math.max(1, Math.round(perSecond / 100));
    let waiting = false;
    const tick = setInterval(() => {
      if (closed || Date.now() >= (active?.until ?? 0)) {
        clearInterval(tick);
        if (!closed) res.end();
        return;
      }
      if (waiting) return;
      const t = new Date().toISOString();
      let text = '';
      for (let i = 0; i < perTick; i += 1) {
        stat.events += 1;
        const seq = stat.events;
        text += `event: worker\nid: ${seq}\ndata: {"jobId":"${jobId}","caller":"board","event":{"seq":${seq},"type":"log","t":"${t}","line":"flood ${seq}"}}\n\n`;
      }
      stat.bytes += text.length;
      if (!res.write(text)) {
        waiting = true;
        res.once('drain', () => { waiting = false; });
      }
    }, 10);
  }

  return {
    // Starts a mode for `durationMs`; resolves with what each connection was sent once it ends.
    start(mode, { durationMs = 20000, jobId = null, perSecond = 100000, status = 401 } = {}) {
      const stats = [];
      active = { mode, until: Date.now() + durationMs, jobId, perSecond, status, stats };
      const mine = active;
      return new Promise((resolve) => setTimeout(() => {
        if (active === mine) active = null;
        resolve(stats);
      }, durationMs + 200));
    },
    stop() {
      active = null;
    },
    // Answers true when the connection was taken by the mode.
    take(ctx) {
      if (!active || Date.now() >= active.until) return false;
      if (active.jobId && ctx.query.get('jobId') !== active.jobId) return false;
      const stat = { bytes: 0, events: 0, at: Date.now() };
      active.stats.push(stat);
      ctx.streaming = true;
      if (active.mode === 'refuse') {
        ctx.res.writeHead(active.status, { ...ctx.cors, 'content-type': 'application/json' });
        ctx.res.end(JSON.stringify({ error: `refused with ${active.status}` }));
        return true;
      }
      streamHead(ctx.res, ctx.cors);
      if (active.mode === 'endless-line') pumpEndless(ctx.res, stat);
      else if (active.mode === 'long-line') {
        const text = `data: ${'x'.repeat(4 * MiB)}\n\n`;
        stat.bytes = text.length;
        ctx.res.end(text);
      } else if (active.mode === 'flood') pumpFlood(ctx.res, stat, active);
      return true;
    },
  };
}
