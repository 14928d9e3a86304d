// What the two stand-in daemons share: the HTTP server on 127.0.0.1, the token
// check, CORS for the board's page, JSON bodies, event streams with replay, and
// following the state file so that changes made by the programs are broadcast.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { timingSafeEqual } from 'node:crypto';
import { Store, statePathFor } from './state.js';
import { formatFrame, lineEndOf } from './sse.js';

export const BOARD_ORIGINS = Object.freeze(['orlim-board://localhost', 'http://localhost:1430']);
const ALLOWED_HEADERS = 'x-orlim-daemon-token, content-type, last-event-id, accept, cache-control';
const REPLAY_LIMIT = 500;

export class HttpError extends Error {
  constructor(status, message, extra = {}) {
    super(message);
    this.status = status;
    this.extra = extra;
  }
}

// A reply with a status other than 200.
export class Answer {
  constructor(status, body) {
    this.status = status;
    this.body = body;
  }
}
export const answer = (status, body) => new Answer(status, body);

export function readToken(home) {
  try {
    const t = fs.readFileSync(path.join(home, 'daemon-token'), 'utf8').trim();
    return t || null;
  } catch {
    return null;
  }
}

function sameText(a, b) {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

// A stream of named events with numbered ids, kept for replay on reconnect.
export class EventHub {
  constructor({ lineEnd = '\n', heartbeatMs = 15_000 } = {}) {
    this.lineEnd = lineEnd;
    this.heartbeatMs = heartbeatMs;
    this.nextId = 1;
    this.log = [];
    this.clients = new Set();
  }

  publish(event, data, meta = {}) {
    const entry = { id: this.nextId, event, data, meta };
    this.nextId += 1;
    this.log.push(entry);
    if (this.log.length > REPLAY_LIMIT) this.log.shift();
    for (const client of this.clients) {
      if (client.accepts(entry)) client.send(entry);
    }
    return entry;
  }

  // Opens a stream on res; accepts(entry) filters, hello is sent first.
  attach(req, res, url, { accepts = () => true, hello, headers = {} } = {}) {
    let eol;
    try {
      eol = lineEndOf(url.searchParams.get('lineEnd'), this.lineEnd);
    } catch (e) {
      throw new HttpError(400, e.message);
    }
    res.writeHead(200, {
      ...headers,
      'content-type': 'text/event-stream; charset=utf-8',
      'cache-control': 'no-cache',
      connection: 'keep-alive',
    });
    res.write(formatFrame({ comment: 'connected', retry: 500 }, eol));
    const client = {
      accepts,
      res,
      send: (entry) => res.write(formatFrame({ id: entry.id, event: entry.event, data: entry.data }, eol)),
    };
    if (hello) res.write(formatFrame({ event: 'hello', data: hello }, eol));
    // Without an id the whole kept log is sent: a held session's stream can
    // only be opened after the session, and must still get its greeting.
    const asked = req.headers['last-event-id'] ?? url.searchParams.get('lastEventId') ?? 0;
    const last = Number(asked);
    if (Number.isFinite(last)) {
      for (const entry of this.log) if (entry.id > last && accepts(entry)) client.send(entry);
    }
    this.clients.add(client);
    const beat = setInterval(() => res.write(`: keep-alive${eol}${eol}`), this.heartbeatMs);
    beat.unref();
    const drop = () => {
      clearInterval(beat);
      this.clients.delete(client);
    };
    req.on('close', drop);
    res.on('close', drop);
    client.end = () => {
      drop();
      res.end();
    };
    // Takes the stream out of the hub (no events, no keep-alives) and leaves res to the caller.
    client.detach = drop;
    return client;
  }

  closeAll() {
    for (const client of [...this.clients]) client.end();
  }
}

function corsHeaders(req, allowed) {
  const origin = req.headers.origin;
  if (!origin || !allowed.includes(origin)) return {};
  return { 'access-control-allow-origin': origin, vary: 'Origin' };
}

export async function readJson(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new HttpError(400, `body is not JSON: ${e.message}`);
  }
}

// routes: [[method, /regex/, handler(ctx)]]; a handler returns an Answer, a
// plain body (sent with 200), or sets ctx.streaming and keeps the response.
export function createDaemon({ name, home, port = 0, routes, allowedOrigins = BOARD_ORIGINS, stateFile, onChange, watchMs = 40 }) {
  const store = new Store(stateFile ?? statePathFor(home, {}));
  const sockets = new Set();
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const cors = corsHeaders(req, allowedOrigins);
    const send = (status, body) => {
      if (res.headersSent) return;
      const text = body === undefined ? '' : JSON.stringify(body);
      res.writeHead(status, { ...cors, 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(text);
    };
    try {
      if (req.method === 'OPTIONS') {
        if (!cors['access-control-allow-origin']) {
          res.writeHead(403, { 'content-type': 'text/plain' });
          res.end('origin not allowed');
          return;
        }
        res.writeHead(204, {
          ...cors,
          'access-control-allow-methods': 'GET, POST, OPTIONS',
          'access-control-allow-headers': ALLOWED_HEADERS,
          'access-control-max-age': '600',
          ...(req.headers['access-control-request-private-network'] ? { 'access-control-allow-private-network': 'true' } : {}),
        });
        res.end();
        return;
      }
      const expected = readToken(home);
      const given = req.headers['x-orlim-daemon-token'] ?? url.searchParams.get('token');
      if (!expected || typeof given !== 'string' || !sameText(given, expected)) {
        send(401, { error: 'missing or wrong daemon token' });
        return;
      }
      const route = routes.find(([method, re]) => method === req.method && re.test(url.pathname));
      if (!route) {
        const known = routes.some(([, re]) => re.test(url.pathname));
        send(known ? 405 : 404, { error: known ? `${req.method} not allowed on ${url.pathname}` : `no such endpoint: ${url.pathname}` });
        return;
      }
      const match = route[1].exec(url.pathname);
      const params = (match.slice(1) ?? []).map((p) => decodeURIComponent(p));
      const ctx = { req, res, url, params, cors, store, query: url.searchParams, body: () => readJson(req) };
      const result = await route[2](ctx);
      if (ctx.streaming) return;
      if (result instanceof Answer) send(result.status, result.body);
      else send(200, result);
    } catch (e) {
      if (e instanceof HttpError) send(e.status, { error: e.message, ...e.extra });
      else send(500, { error: `${name}: ${e?.message ?? e}` });
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  const listener = () => onChange?.();
  fs.watchFile(store.file, { interval: watchMs }, listener);

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      const actual = server.address().port;
      resolve({
        port: actual,
        url: `http://127.0.0.1:${actual}`,
        store,
        close: () => new Promise((done) => {
          fs.unwatchFile(store.file, listener);
          for (const socket of sockets) socket.destroy();
          server.close(() => done());
        }),
      });
    });
  });
}
