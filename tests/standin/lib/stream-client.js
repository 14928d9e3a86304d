// Follows an event stream over HTTP and collects its events, for tests.
import { SseParser } from './sse.js';

export async function openEventStream(url, { headers = {}, timeoutMs = 5000 } = {}) {
  const abort = new AbortController();
  const res = await fetch(url, { headers: { accept: 'text/event-stream', ...headers }, signal: abort.signal });
  const stream = { status: res.status, headers: res.headers, events: [], raw: '', ended: false };
  const waiters = new Set();
  const check = () => {
    for (const w of [...waiters]) {
      const done = w.pred(stream.events);
      if (!done && !stream.ended) continue;
      waiters.delete(w);
      clearTimeout(w.timer);
      if (done) w.resolve(stream.events);
      else w.reject(new Error('stream ended before the expected events arrived'));
    }
  };
  if (res.ok && res.body) {
    const parser = new SseParser();
    const decoder = new TextDecoder();
    (async () => {
      try {
        for await (const chunk of res.body) {
          const text = decoder.decode(chunk, { stream: true });
          stream.raw += text;
          for (const ev of parser.push(text)) stream.events.push({ ...ev, json: tryJson(ev.data) });
          check();
        }
      } catch { /* aborted */ }
      stream.ended = true;
      check();
    })();
  } else {
    stream.body = await res.text();
    stream.ended = true;
  }
  // Resolves with the events once pred(events) holds; rejects after the timeout.
  stream.waitFor = (pred, ms = timeoutMs) => new Promise((resolve, reject) => {
    if (pred(stream.events)) return resolve(stream.events);
    if (stream.ended) return reject(new Error('stream ended before the expected events arrived'));
    const w = { pred, resolve, reject, timer: null };
    w.timer = setTimeout(() => {
      waiters.delete(w);
      reject(new Error(`timed out waiting for events; got ${stream.events.map((e) => e.event).join(', ')}`));
    }, ms);
    waiters.add(w);
    return undefined;
  });
  stream.named = (name) => stream.events.filter((e) => e.event === name);
  stream.close = () => abort.abort();
  return stream;
}

function tryJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
