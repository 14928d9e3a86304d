#!/usr/bin/env node
// The stand-in dispatch and messaging daemons, over the same state file as the
// programs. Importable (startDispatch, startMessaging) or run as a command:
//   node tests/standin/daemons.js --home <orlim home>
//   node tests/standin/daemons.js --fresh        (a seeded throw-away home)
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { EventHub, HttpError, answer, createDaemon } from './lib/daemon.js';
import { authoringAgentRoutes } from './lib/authoring-agent.js';
import { appendWorkerEvent, defaultRun, makeJob, setJobStatus, TERMINAL_JOB } from './lib/jobs.js';
import { makeMessage } from './lib/messages.js';
import { wholeLists } from './lib/commands/util.js';
import { createHostileStreams, writeEndlessLine, writeOversizedJson } from './lib/hostile-daemon.js';
import { formatFrame, lineEndOf } from './lib/sse.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ID = '([^/]+)';
const path = (s) => new RegExp(`^${s}$`);

// A fixed stream for checking event-stream readers against a real server: a
// comment, a retry line, a data object split over two lines, a frame without
// an event name and one whose data has no blank after the colon.
export function sampleStream(eol) {
  return [
    formatFrame({ comment: 'sample stream', retry: 1000 }, eol),
    formatFrame({ id: 1, event: 'transition', data: { jobId: 'job-1', from: 'queued', to: 'running', status: 'running' } }, eol),
    `event: worker${eol}id: 2${eol}data: {"jobId":"job-1",${eol}data: "event":{"seq":1,"type":"log","t":"2026-01-01T00:00:00.000Z","line":"é"}}${eol}${eol}`,
    formatFrame({ data: { unnamed: true } }, eol),
    `id: 3${eol}event: message:new${eol}data:{"message":{"id":"m-1"}}${eol}${eol}`,
  ].join('');
}

function sampleRoute() {
  return ['GET', path('/__test/sample-stream'), (ctx) => {
    let eol;
    try {
      eol = lineEndOf(ctx.query.get('lineEnd'));
    } catch (e) {
      throw new HttpError(400, e.message);
    }
    ctx.res.writeHead(200, { ...ctx.cors, 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-cache' });
    ctx.res.end(sampleStream(eol));
    ctx.streaming = true;
  }];
}

const heldSession = (s) => ({ sessionId: s.sessionId, state: s.state, turns: s.turns, resumeSessionId: s.resumeSessionId ?? null });

export async function startDispatch({
  home, port = 0, stateFile, sseLineEnd, allowedOrigins, heartbeatMs, autoRunMs = null, replyDelayMs = 20,
} = {}) {
  if (!home) throw new Error('startDispatch needs { home }');
  const hub = new EventHub({ lineEnd: lineEndOf(sseLineEnd), heartbeatMs });
  const hostile = createHostileStreams();
  const sessionHubs = new Map();
  let snapshot = null;
  let daemon;
  let listsOut = 0;
  // When each job list was asked for (epoch ms), for tests that tell a load from the next tick's.
  const listAsked = [];

  const take = (state) => ({
    status: new Map((state.dispatch?.jobs ?? []).map((j) => [j.id, j.status])),
    seq: new Map(Object.entries(state.dispatch?.workerEvents ?? {}).map(([id, list]) => [id, Math.max(0, ...list.map((e) => e.seq))])),
  });

  // Compares the state with what was last broadcast and publishes the difference.
  function sync() {
    let state;
    try {
      state = daemon.store.read();
    } catch {
      return;
    }
    if (snapshot) {
      const at = new Date().toISOString();
      const events = state.dispatch?.workerEvents ?? {};
      for (const job of state.dispatch?.jobs ?? []) {
        const who = { jobId: job.id, caller: job.caller ?? null, callerJobId: job.callerJobId ?? null };
        const before = snapshot.status.get(job.id);
        if (before !== job.status) {
          hub.publish('transition', { ...who, from: before ?? null, to: job.status, status: job.status, contextId: job.contextId ?? null, at });
        }
        const seen = snapshot.seq.get(job.id) ?? 0;
        for (const ev of events[job.id] ?? []) if (ev.seq > seen) hub.publish('worker', { ...who, event: ev });
      }
    }
    snapshot = take(state);
  }

  const mutate = (fn) => {
    const result = daemon.store.mutate(fn);
    sync();
    return result;
  };

  const findJob = (s, id) => {
    const job = s.dispatch.jobs.find((j) => j.id === id);
    if (!job) throw new HttpError(404, `job not found: ${id}`);
    return job;
  };

  function remainingRun(id) {
    const job = findJob(daemon.store.read(), id);
    if (TERMINAL_JOB.has(job.status)) throw new HttpError(409, `job ${id} is already ${job.status}`);
    const steps = defaultRun(job);
    return job.status === 'running' ? steps.slice(1) : steps;
  }

  // Plays steps on a job: { status }, { worker: event }, { fields }, { delayMs }.
  async function driveJob(id, steps, { intervalMs = 0 } = {}) {
    const plan = steps ?? remainingRun(id);
    let job;
    for (const step of plan) {
      if (intervalMs) await sleep(intervalMs);
      if (step.delayMs) {
        await sleep(step.delayMs);
        continue;
      }
      job = mutate((s) => {
        const j = findJob(s, id);
        if (step.fields) Object.assign(j, step.fields);
        if (step.worker) appendWorkerEvent(s, id, step.worker);
        if (step.status) setJobStatus(j, step.status);
        return j;
      });
    }
    return job ?? findJob(daemon.store.read(), id);
  }

  // One natural move: queued -> running, running -> success.
  function advanceJob(id) {
    return mutate((s) => {
      const j = findJob(s, id);
      if (j.status === 'queued') {
        setJobStatus(j, 'running');
        appendWorkerEvent(s, id, { type: 'started', provider: 'claude', model: 'sonnet', orientation: 'implement' });
      } else if (j.status === 'running') {
        appendWorkerEvent(s, id, { type: 'result', result: { status: 'success' } });
        setJobStatus(j, 'success');
      } else throw new HttpError(409, `job ${id} is already ${j.status}`);
      return j;
    });
  }

  function sessionHub(id) {
    if (!sessionHubs.has(id)) sessionHubs.set(id, new EventHub({ lineEnd: hub.lineEnd, heartbeatMs: hub.heartbeatMs }));
    return sessionHubs.get(id);
  }

  function sessionTurn(id, text, { isError = false } = {}) {
    const s = daemon.store.read().dispatch.sessions?.find((x) => x.sessionId === id);
    if (!s || s.state !== 'live') return;
    const h = sessionHub(id);
    h.publish('event', { event: { type: 'assistant', text } });
    h.publish('turn', { turn: { index: s.turns, isError, finalText: text } });
  }

  // Ends a held session as the daemon would: closed (with a closed event),
  // or evicted / crashed (the stream just stops).
  function endSession(id, state = 'evicted') {
    const s = mutate((st) => {
      const x = st.dispatch.sessions.find((y) => y.sessionId === id);
      if (!x) throw new HttpError(404, `session not found: ${id}`);
      x.state = state;
      return x;
    });
    const h = sessionHub(id);
    if (state === 'closed') h.publish('closed', { result: { turns: s.turns, reason: 'closed' } });
    h.closeAll();
    return heldSession(s);
  }

  // A hostile daemon, for tests: the session's open streams go on with a line
  // that never ends. Resolves with what each stream was sent before its reader hung up.
  function endlessSessionLine(id) {
    const h = sessionHub(id);
    const streams = [...h.clients];
    for (const client of streams) client.detach();
    return Promise.all(streams.map((client) => writeEndlessLine(client.res)));
  }

  function liveSession(st, id) {
    const s = st.dispatch.sessions.find((x) => x.sessionId === id);
    if (!s) throw new HttpError(404, `session not found: ${id}`);
    if (s.state !== 'live') throw new HttpError(410, `session ${id} has ended`, { reason: s.state, resumeSessionId: s.resumeSessionId ?? null });
    return s;
  }

  const routes = [
    ['GET', path('/health'), () => {
      const d = daemon.store.read().dispatch;
      return { running: true, pid: process.pid, backendPid: d.backendPid ?? null, circuit: { open: Boolean(d.circuit?.open), openUntil: d.circuit?.openUntil ?? null, reopensInMs: d.circuit?.reopensInMs ?? null }, admissionPaused: Boolean(d.admissionPaused) };
    }],
    ['GET', path('/jobs'), async (ctx) => {
      listAsked.push(Date.now());
      if (listAsked.length > 1000) listAsked.shift();
      const { query } = ctx;
      // Read once: the state file holds every job, and a large queue makes each read slow.
      const state = daemon.store.read();
      // A hostile daemon, for tests: `dispatch.oversizedListBytes` answers a list of that size.
      const oversized = state.dispatch.oversizedListBytes;
      // A hostile daemon, for tests: `dispatch.listHangs` takes the request and never answers.
      if (state.dispatch.listHangs) {
        ctx.streaming = true;
        return undefined;
      }
      if (oversized) {
        writeOversizedJson(ctx.res, ctx.cors, oversized);
        ctx.streaming = true;
        return undefined;
      }
      const statuses = query.get('statuses')?.split(',').filter(Boolean);
      let jobs = state.dispatch.jobs
        .filter((j) => !statuses?.length || statuses.includes(j.status))
        .filter((j) => !query.get('caller') || j.caller === query.get('caller'))
        .filter((j) => !query.get('projectId') || j.projectId === query.get('projectId'))
        .filter((j) => !query.get('contextId') || j.contextId === query.get('contextId'))
        // Time stamps in one format order as text; a plain comparison is many times quicker than a locale's.
        .sort((a, b) => {
          const x = String(a.queuedAt);
          const y = String(b.queuedAt);
          return x < y ? 1 : x > y ? -1 : 0;
        });
      const limit = Number(query.get('limit'));
      if (query.has('limit') && Number.isFinite(limit) && !wholeLists()) jobs = jobs.slice(0, limit);
      // A slow daemon, for tests: `dispatch.listDelayMs` holds the answer back, read as it was asked.
      const delayMs = state.dispatch.listDelayMs ?? 0;
      if (delayMs > 0) {
        listsOut += 1;
        try {
          await sleep(delayMs);
        } finally {
          listsOut -= 1;
        }
      }
      return jobs;
    }],
    ['POST', path('/jobs'), async ({ body }) => {
      const req = await body();
      if (req.priority !== undefined && !(Number.isInteger(req.priority) && req.priority >= 1 && req.priority <= 5)) {
        throw new HttpError(400, `priority must be 1..5 (got ${req.priority})`);
      }
      const job = mutate((s) => {
        const running = s.dispatch.jobs.filter((j) => j.status === 'running').length;
        let deferralReason = null;
        if (s.dispatch.admissionPaused) deferralReason = 'admission-paused';
        else if (s.dispatch.circuit?.open) deferralReason = 'circuit-open';
        else if (running >= (s.dispatch.maxSlots ?? Infinity)) deferralReason = 'slots-full';
        const j = makeJob({
          caller: req.caller ?? 'unknown',
          callerJobId: req.callerJobId ?? null,
          priority: req.priority ?? 3,
          force: Boolean(req.force),
          contextId: req.contextId ?? null,
          projectId: req.payload?.projectId ?? null,
          plannedDependents: req.plannedDependents ?? null,
          payload: req.payload ?? null,
          deferralReason,
        });
        s.dispatch.jobs.push(j);
        return j;
      });
      if (autoRunMs !== null) driveJob(job.id, undefined, { intervalMs: autoRunMs }).catch(() => {});
      return { jobId: job.id };
    }],
    ['GET', path(`/jobs/${ID}`), ({ params }) => findJob(daemon.store.read(), params[0])],
    ['POST', path(`/jobs/${ID}/cancel`), ({ params }) => mutate((s) => {
      const j = findJob(s, params[0]);
      if (TERMINAL_JOB.has(j.status)) return { id: j.id, status: j.status, alreadyTerminal: true };
      j.cancelRequested = true;
      setJobStatus(j, 'cancelled');
      return { id: j.id, status: j.status, alreadyTerminal: false };
    })],
    ['POST', path(`/jobs/${ID}/force`), ({ params }) => mutate((s) => {
      const j = findJob(s, params[0]);
      if (j.status !== 'queued') throw new HttpError(409, `job ${j.id} is ${j.status}; only a queued job can be forced`);
      j.force = true;
      return { id: j.id, status: j.status, force: true };
    })],
    ['POST', path(`/jobs/${ID}/override-conflict`), ({ params }) => mutate((s) => {
      const j = findJob(s, params[0]);
      if (j.status !== 'queued' || !/^(file|run)-conflict /.test(j.deferralReason ?? '')) {
        throw new HttpError(409, `job ${j.id} is not waiting on a conflict`);
      }
      j.conflictOverride = true;
      return { id: j.id, status: j.status, conflictOverride: true };
    })],
    ['GET', path(`/jobs/${ID}/logs`), ({ params, query }) => {
      const s = daemon.store.read();
      findJob(s, params[0]);
      const list = s.dispatch.workerEvents?.[params[0]] ?? [];
      const tail = Number.parseInt(query.get('tail') ?? '', 10);
      return Number.isFinite(tail) && tail >= 0 ? list.slice(Math.max(0, list.length - tail)) : list;
    }],
    ['GET', path('/events'), (ctx) => {
      if (hostile.take(ctx)) return;
      const f = Object.fromEntries(['jobId', 'caller', 'callerJobId', 'kind'].filter((k) => ctx.query.get(k)).map((k) => [k, ctx.query.get(k)]));
      const accepts = (e) => (!f.jobId || e.data.jobId === f.jobId)
        && (!f.caller || e.data.caller === f.caller)
        && (!f.callerJobId || e.data.callerJobId === f.callerJobId)
        && (!f.kind || e.event === f.kind);
      hub.attach(ctx.req, ctx.res, ctx.url, { accepts, hello: { filter: f, at: new Date().toISOString() }, headers: ctx.cors });
      ctx.streaming = true;
    }],
    ['POST', path('/sessions'), async ({ body }) => {
      const req = await body();
      const held = mutate((s) => {
        const d = s.dispatch;
        if (d.handingOff) throw new HttpError(503, 'dispatch is handing off to a new daemon', { reason: 'handing-off' });
        if (d.sessionsHosted === false) throw new HttpError(503, 'this daemon does not host held sessions');
        d.sessions ??= [];
        if (d.sessions.filter((x) => x.state === 'live').length >= (d.sessionCapacity ?? 2)) {
          throw new HttpError(429, 'no held session is free');
        }
        const x = { sessionId: randomUUID(), state: 'live', turns: 0, resumeSessionId: null, caller: req.caller ?? null, payload: req.payload ?? null, createdAt: new Date().toISOString() };
        d.sessions.push(x);
        return x;
      });
      setTimeout(() => sessionTurn(held.sessionId, 'Deputy here. What would you like to change?'), replyDelayMs).unref();
      return heldSession(held);
    }],
    ['GET', path(`/sessions/${ID}`), ({ params }) => {
      const s = daemon.store.read().dispatch.sessions?.find((x) => x.sessionId === params[0]);
      if (!s) throw new HttpError(404, `session not found: ${params[0]}`);
      return heldSession(s);
    }],
    ['POST', path(`/sessions/${ID}/messages`), async ({ params, body }) => {
      const req = await body();
      if (typeof req.text !== 'string' || req.text.trim() === '') throw new HttpError(400, 'text is required');
      const s = mutate((st) => {
        const x = liveSession(st, params[0]);
        x.turns += 1;
        return x;
      });
      const said = req.text.split('\n').at(-1).trim();
      setTimeout(() => sessionTurn(s.sessionId, `Noted: ${said}`), replyDelayMs).unref();
      return answer(202, heldSession(s));
    }],
    ['POST', path(`/sessions/${ID}/close`), ({ params }) => {
      mutate((st) => liveSession(st, params[0]));
      return endSession(params[0], 'closed');
    }],
    ['GET', path(`/sessions/${ID}/events`), (ctx) => {
      const s = daemon.store.read().dispatch.sessions?.find((x) => x.sessionId === ctx.params[0]);
      if (!s) throw new HttpError(404, `session not found: ${ctx.params[0]}`);
      const client = sessionHub(s.sessionId).attach(ctx.req, ctx.res, ctx.url, { hello: { sessionId: s.sessionId }, headers: ctx.cors });
      if (s.state !== 'live') client.end();
      ctx.streaming = true;
    }],
    ['POST', path(`/__test/jobs/${ID}/advance`), async ({ params, body }) => {
      const req = await body();
      if (req.once) return advanceJob(params[0]);
      return driveJob(params[0], req.steps, { intervalMs: req.intervalMs ?? 0 });
    }],
    ['POST', path(`/__test/jobs/${ID}/events`), async ({ params, body }) => {
      const req = await body();
      return mutate((s) => {
        findJob(s, params[0]);
        return (req.events ?? []).map((e) => appendWorkerEvent(s, params[0], e));
      });
    }],
    ['POST', path(`/__test/sessions/${ID}/end`), async ({ params, body }) => endSession(params[0], (await body()).state ?? 'evicted')],
    ['POST', path(`/__test/sessions/${ID}/turn`), async ({ params, body }) => {
      const req = await body();
      sessionTurn(params[0], req.text ?? '', { isError: Boolean(req.isError) });
      return { ok: true };
    }],
    ...authoringAgentRoutes({ home, route: path(`/__test/jobs/${ID}/author`), findJob, read: () => daemon.store.read(), driveJob }),
    sampleRoute(),
  ];

  daemon = await createDaemon({ name: 'dispatch', home, port, routes, allowedOrigins, stateFile, onChange: () => sync() });
  sync();
  return {
    port: daemon.port,
    url: daemon.url,
    store: daemon.store,
    driveJob,
    advanceJob,
    listsOut: () => listsOut,
    listAsked: () => [...listAsked],
    endSession,
    endlessSessionLine,
    // A hostile daemon, for tests: see createHostileStreams. Open streams are
    // ended, so that they come back into the mode.
    hostileEvents: (mode, options) => {
      const done = hostile.start(mode, options);
      hub.closeAll();
      return done;
    },
    sessionTurn,
    sync,
    publish: (event, data) => hub.publish(event, data),
    close: async () => {
      hub.closeAll();
      for (const h of sessionHubs.values()) h.closeAll();
      await daemon.close();
    },
  };
}

export async function startMessaging({ home, port = 0, stateFile, sseLineEnd, allowedOrigins, heartbeatMs } = {}) {
  if (!home) throw new Error('startMessaging needs { home }');
  const hub = new EventHub({ lineEnd: lineEndOf(sseLineEnd), heartbeatMs });
  const hostile = createHostileStreams();
  let snapshot = null;
  let daemon;

  function sync() {
    let state;
    try {
      state = daemon.store.read();
    } catch {
      return;
    }
    const messages = state.messages ?? [];
    if (snapshot) {
      for (const message of messages) {
        const before = snapshot.get(message.id);
        if (before === undefined) hub.publish('message:new', { message });
        else if (before !== message.status) {
          hub.publish('message:transition', { id: message.id, from: before, to: message.status, status: message.status, message });
        }
      }
    }
    snapshot = new Map(messages.map((m) => [m.id, m.status]));
  }

  const mutate = (fn) => {
    const result = daemon.store.mutate(fn);
    sync();
    return result;
  };

  // Adds a message (defaults filled in) and broadcasts it as message:new.
  const injectMessage = (fields = {}) => mutate((s) => {
    const m = makeMessage(fields);
    if (s.messages.some((x) => x.id === m.id)) throw new HttpError(409, `message ${m.id} exists`);
    s.messages.push(m);
    return m;
  });

  const setMessageStatus = (id, status) => mutate((s) => {
    const m = s.messages.find((x) => x.id === id);
    if (!m) throw new HttpError(404, `message not found: ${id}`);
    m.status = status;
    const stamp = { delivered: 'deliveredAt', acknowledged: 'acknowledgedAt', expired: 'expiredAt', failed: 'failedAt' }[status];
    if (stamp) m[stamp] = new Date().toISOString();
    return m;
  });

  const routes = [
    ['GET', path('/health'), () => ({ running: true, pid: process.pid })],
    ['GET', path('/events'), (ctx) => {
      if (hostile.take(ctx)) return;
      hub.attach(ctx.req, ctx.res, ctx.url, { hello: { at: new Date().toISOString() }, headers: ctx.cors });
      ctx.streaming = true;
    }],
    ['POST', path('/__test/messages'), async ({ body }) => injectMessage(await body())],
    ['POST', path(`/__test/messages/${ID}/status`), async ({ params, body }) => setMessageStatus(params[0], (await body()).status)],
    sampleRoute(),
  ];

  daemon = await createDaemon({ name: 'messaging', home, port, routes, allowedOrigins, stateFile, onChange: () => sync() });
  sync();
  return {
    port: daemon.port,
    url: daemon.url,
    store: daemon.store,
    injectMessage,
    // Adds `count` pending user messages at once: a burst of as many message:new events.
    injectBurst: (count, fields = {}) => mutate((s) => {
      const made = Array.from({ length: count }, (_, i) => makeMessage({ title: `burst ${i}`, kind: 'info', status: 'pending', target: { kind: 'user' }, ...fields }));
      s.messages.push(...made);
      return made.map((m) => m.id);
    }),
    hostileEvents: (mode, options) => {
      const done = hostile.start(mode, options);
      hub.closeAll();
      return done;
    },
    setMessageStatus,
    sync,
    // The event streams open now.
    streamClients: () => hub.clients.size,
    close: async () => {
      hub.closeAll();
      await daemon.close();
    },
  };
}

async function main(argv) {
  const { prepareHome } = await import('./install.js');
  const opts = {};
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    if (a === '--fresh') opts.fresh = true;
    else if (['--home', '--dispatch-port', '--messaging-port', '--auto-run-ms'].includes(a)) opts[a.slice(2)] = argv[++i];
    else {
      process.stderr.write(`usage: daemons.js (--home <orlim home> | --fresh) [--dispatch-port N] [--messaging-port N] [--auto-run-ms N]\n`);
      process.exit(64);
    }
  }
  let home = opts.home;
  let throwAway = null;
  if (opts.fresh) {
    const prepared = await prepareHome({ seed: true });
    home = prepared.orlimHome;
    throwAway = prepared.dir;
    process.stdout.write(`fresh home (removed on exit): HOME=${prepared.dir} ORLIM_HOME=${home}\n`);
  }
  if (!home) {
    process.stderr.write('daemons.js: give --home <orlim home> or --fresh\n');
    process.exit(64);
  }
  const dport = Number(opts['dispatch-port'] ?? process.env.ORLIM_DISPATCH_HTTP_PORT ?? 9790);
  const mport = Number(opts['messaging-port'] ?? process.env.ORLIM_MESSAGING_HTTP_PORT ?? 9794);
  const autoRunMs = opts['auto-run-ms'] === undefined ? null : Number(opts['auto-run-ms']);
  const dispatch = await startDispatch({ home, port: dport, autoRunMs });
  const messaging = await startMessaging({ home, port: mport });
  process.stdout.write(`dispatch listening on ${dispatch.url}\nmessaging listening on ${messaging.url}\n`);
  process.stdout.write(`${JSON.stringify({ home, dispatch: dispatch.port, messaging: messaging.port })}\n`);
  const stop = async () => {
    await Promise.all([dispatch.close(), messaging.close()]);
    if (throwAway) fs.rmSync(throwAway, { recursive: true, force: true });
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  main(process.argv.slice(2)).catch((e) => {
    process.stderr.write(`daemons.js: ${e?.stack ?? e}\n`);
    process.exit(2);
  });
}
