import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { WORLD, createHome, openEventStream, startDaemons } from './harness.js';
import * as S from './shapes.js';

const J = WORLD.jobs;

async function setup() {
  const home = await createHome({ seed: true });
  const daemons = await startDaemons(home);
  const d = `http://127.0.0.1:${daemons.dispatchPort}`;
  const m = `http://127.0.0.1:${daemons.messagingPort}`;
  const auth = { 'x-orlim-daemon-token': home.token };
  const call = async (base, route, { method = 'GET', body, headers = auth } = {}) => {
    const res = await fetch(`${base}${route}`, {
      method,
      headers: { ...headers, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch { /* not JSON */ }
    return { status: res.status, headers: res.headers, text, json };
  };
  return { home, daemons, d, m, auth, call };
}

describe('the daemon token', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  const cases = [
    ['no token', () => ({}), '', 401],
    ['a wrong token in the header', () => ({ 'x-orlim-daemon-token': 'x'.repeat(43) }), '', 401],
    ['a token of another length', () => ({ 'x-orlim-daemon-token': 'short' }), '', 401],
    ['the token in the header', (h) => ({ 'x-orlim-daemon-token': h.token }), '', 200],
    ['the token in the query', () => ({}), (h) => `?token=${encodeURIComponent(h.token)}`, 200],
    ['a wrong token in the query', () => ({}), () => '?token=nope', 401],
  ];

  for (const [name, headersOf, queryOf, status] of cases) {
    test(`${name} answers ${status} on both daemons`, async () => {
      const query = typeof queryOf === 'function' ? queryOf(env.home) : queryOf;
      for (const base of [env.d, env.m]) {
        const r = await env.call(base, `/health${query}`, { headers: headersOf(env.home) });
        assert.equal(r.status, status, base);
        if (status === 401) assert.equal(typeof r.json.error, 'string');
      }
    });
  }

  test('an event stream without the token is refused', async () => {
    for (const base of [env.d, env.m]) {
      const s = await openEventStream(`${base}/events`);
      assert.equal(s.status, 401);
    }
  });

  test('a rewritten token file takes effect at once', async () => {
    const old = env.home.token;
    fs.writeFileSync(path.join(env.home.orlimHome, 'daemon-token'), 'N'.repeat(40));
    try {
      assert.equal((await env.call(env.d, '/health', { headers: { 'x-orlim-daemon-token': old } })).status, 401);
      assert.equal((await env.call(env.d, '/health', { headers: { 'x-orlim-daemon-token': 'N'.repeat(40) } })).status, 200);
    } finally {
      fs.writeFileSync(path.join(env.home.orlimHome, 'daemon-token'), `${old}\n`);
    }
  });
});

describe('CORS for the board page', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  const preflight = (base, origin, method = 'GET') => fetch(`${base}/jobs`, {
    method: 'OPTIONS',
    headers: { origin, 'access-control-request-method': method, 'access-control-request-headers': 'x-orlim-daemon-token, content-type' },
  });

  for (const origin of ['orlim-board://localhost', 'http://localhost:1430']) {
    test(`a preflight from ${origin} is allowed without the token`, async () => {
      for (const base of [env.d, env.m]) {
        const res = await preflight(base, origin, 'POST');
        assert.equal(res.status, 204);
        assert.equal(res.headers.get('access-control-allow-origin'), origin);
        const allowed = res.headers.get('access-control-allow-headers').split(',').map((h) => h.trim());
        for (const h of ['x-orlim-daemon-token', 'content-type']) assert.ok(allowed.includes(h), h);
        assert.match(res.headers.get('access-control-allow-methods'), /POST/);
      }
    });
  }

  test('another origin gets no CORS grant', async () => {
    const res = await preflight(env.d, 'https://evil.example');
    assert.equal(res.status, 403);
    assert.equal(res.headers.get('access-control-allow-origin'), null);
    const get = await env.call(env.d, '/health', { headers: { ...env.auth, origin: 'https://evil.example' } });
    assert.equal(get.headers.get('access-control-allow-origin'), null);
  });

  test('answers and streams carry the origin grant', async () => {
    const origin = 'orlim-board://localhost';
    const r = await env.call(env.d, '/jobs', { headers: { ...env.auth, origin } });
    assert.equal(r.headers.get('access-control-allow-origin'), origin);
    const refused = await env.call(env.d, '/jobs', { headers: { origin } });
    assert.equal(refused.status, 401);
    assert.equal(refused.headers.get('access-control-allow-origin'), origin);
    const s = await openEventStream(`${env.m}/events?token=${env.home.token}`, { headers: { origin } });
    try {
      assert.equal(s.headers.get('access-control-allow-origin'), origin);
      assert.match(s.headers.get('content-type'), /^text\/event-stream/);
    } finally {
      s.close();
    }
  });
});

describe('dispatch jobs', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  test('the seeded jobs are listed newest first, filtered by the query', async () => {
    const all = await env.call(env.d, '/jobs');
    assert.equal(all.status, 200);
    assert.ok(all.json.every(S.isDispatchJob));
    const times = all.json.map((j) => j.queuedAt);
    assert.deepEqual(times, [...times].sort().reverse());
    const some = await env.call(env.d, '/jobs?statuses=queued,running&limit=2');
    assert.deepEqual(some.json.map((j) => j.status).sort(), ['queued', 'queued']);
    const team = await env.call(env.d, `/jobs?contextId=${WORLD.contexts.team}`);
    assert.deepEqual(team.json.map((j) => j.id), [J.team]);
  });

  test('a missing job answers 404 with an error text', async () => {
    for (const route of ['/jobs/nope', '/jobs/nope/logs']) {
      const r = await env.call(env.d, route);
      assert.equal(r.status, 404);
      assert.match(r.json.error, /job not found/);
    }
    assert.equal((await env.call(env.d, '/jobs/nope/cancel', { method: 'POST' })).status, 404);
  });

  test('health passes the board guard', async () => {
    const r = await env.call(env.d, '/health');
    assert.ok(S.isDispatchHealth(r.json), r.text);
  });

  test('enqueue answers the new id and the job waits for a slot', async () => {
    const r = await env.call(env.d, '/jobs', { method: 'POST', body: { caller: 'board', priority: 5, contextId: WORLD.contexts.personal, payload: { title: 'New task' } } });
    assert.equal(r.status, 200);
    const job = (await env.call(env.d, `/jobs/${r.json.jobId}`)).json;
    assert.deepEqual([job.status, job.priority, job.caller, job.deferralReason], ['queued', 5, 'board', 'slots-full']);
    for (const priority of [0, 6]) {
      const bad = await env.call(env.d, '/jobs', { method: 'POST', body: { caller: 'board', priority } });
      assert.equal(bad.status, 400);
      assert.match(bad.json.error, /priority must be 1\.\.5/);
    }
  });

  test('cancel, force and override-conflict answer as the board expects', async () => {
    const force = await env.call(env.d, `/jobs/${J.queued}/force`, { method: 'POST' });
    assert.deepEqual(force.json, { id: J.queued, status: 'queued', force: true });
    assert.equal((await env.call(env.d, `/jobs/${J.running}/force`, { method: 'POST' })).status, 409);
    const override = await env.call(env.d, `/jobs/${J.deferred}/override-conflict`, { method: 'POST' });
    assert.deepEqual(override.json, { id: J.deferred, status: 'queued', conflictOverride: true });
    assert.equal((await env.call(env.d, `/jobs/${J.queued}/override-conflict`, { method: 'POST' })).status, 409);
    const cancel = await env.call(env.d, `/jobs/${J.queued}/cancel`, { method: 'POST' });
    assert.deepEqual(cancel.json, { id: J.queued, status: 'cancelled', alreadyTerminal: false });
    const again = await env.call(env.d, `/jobs/${J.success}/cancel`, { method: 'POST' });
    assert.deepEqual(again.json, { id: J.success, status: 'success', alreadyTerminal: true });
  });

  test('logs answer the most recent worker events', async () => {
    const all = (await env.call(env.d, `/jobs/${J.running}/logs`)).json;
    assert.ok(all.length > 3 && all.every(S.isWorkerEvent));
    const tail = (await env.call(env.d, `/jobs/${J.running}/logs?tail=2`)).json;
    assert.deepEqual(tail, all.slice(-2));
  });

  test('an unknown endpoint answers 404, a wrong method 405', async () => {
    assert.equal((await env.call(env.d, '/nothing')).status, 404);
    assert.equal((await env.call(env.d, '/health', { method: 'POST' })).status, 405);
  });
});

describe('the dispatch event stream', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  const enqueue = async () => (await env.call(env.d, '/jobs', { method: 'POST', body: { caller: 'board', payload: { title: 't' } } })).json.jobId;

  test('a driven job streams its transitions and worker events with rising ids', async () => {
    const s = await openEventStream(`${env.d}/events?token=${env.home.token}`);
    try {
      await s.waitFor((evs) => evs.some((e) => e.event === 'hello'));
      const id = await enqueue();
      await env.daemons.dispatch.driveJob(id);
      await s.waitFor((evs) => evs.some((e) => e.event === 'transition' && e.json.jobId === id && e.json.to === 'success'));
      const mine = s.events.filter((e) => e.json?.jobId === id);
      assert.deepEqual(mine.filter((e) => e.event === 'transition').map((e) => [e.json.from, e.json.to]), [[null, 'queued'], ['queued', 'running'], ['running', 'success']]);
      const workers = mine.filter((e) => e.event === 'worker');
      assert.ok(workers.length >= 3 && workers.every((e) => S.isWorkerEvent(e.json.event) && e.json.caller === 'board'));
      assert.deepEqual(workers.map((e) => e.json.event.seq), workers.map((_, i) => i + 1));
      const ids = mine.map((e) => Number(e.id));
      assert.ok(ids.every((n, i) => Number.isInteger(n) && (i === 0 || n > ids[i - 1])), `ids ${ids}`);
      const job = (await env.call(env.d, `/jobs/${id}`)).json;
      assert.equal(job.status, 'success');
      assert.ok(job.durationMs >= 0 && job.startedAt && job.finishedAt);
    } finally {
      s.close();
    }
  });

  test('a stream filtered by job id carries only that job', async () => {
    const a = await enqueue();
    const b = await enqueue();
    const s = await openEventStream(`${env.d}/events?jobId=${a}&token=${env.home.token}`);
    try {
      const hello = await s.waitFor((evs) => evs.some((e) => e.event === 'hello'));
      assert.deepEqual(hello[0].json.filter, { jobId: a });
      await env.daemons.dispatch.advanceJob(b);
      await env.daemons.dispatch.advanceJob(a);
      await s.waitFor((evs) => evs.some((e) => e.event === 'worker'));
      assert.ok(s.events.filter((e) => e.event !== 'hello').every((e) => e.json.jobId === a));
    } finally {
      s.close();
    }
  });

  test('a reconnect with last-event-id replays what was missed', async () => {
    const first = await openEventStream(`${env.d}/events?token=${env.home.token}`);
    const id = await enqueue();
    const [queued] = await first.waitFor((evs) => evs.some((e) => e.json?.jobId === id)).then((evs) => evs.filter((e) => e.json?.jobId === id));
    first.close();
    await env.daemons.dispatch.advanceJob(id);
    const again = await openEventStream(`${env.d}/events?token=${env.home.token}`, { headers: { 'last-event-id': queued.id } });
    try {
      const evs = await again.waitFor((list) => list.some((e) => e.json?.to === 'running' && e.json.jobId === id));
      assert.ok(!evs.some((e) => e.id === queued.id && e.event !== 'hello'), 'replayed an event the client had');
    } finally {
      again.close();
    }
  });

  test('a job changed by a program shows on the stream', async () => {
    const s = await openEventStream(`${env.d}/events?token=${env.home.token}`);
    try {
      await s.waitFor((evs) => evs.length > 0);
      env.home.mutateState((st) => {
        st.dispatch.jobs.find((j) => j.id === J.deferred).status = 'running';
      });
      const evs = await s.waitFor((list) => list.some((e) => e.event === 'transition' && e.json.jobId === J.deferred));
      assert.equal(evs.find((e) => e.json?.jobId === J.deferred).json.to, 'running');
    } finally {
      s.close();
    }
  });

  test('the test endpoint advances a job over HTTP', async () => {
    const id = await enqueue();
    const once = await env.call(env.d, `/__test/jobs/${id}/advance`, { method: 'POST', body: { once: true } });
    assert.equal(once.json.status, 'running');
    const rest = await env.call(env.d, `/__test/jobs/${id}/advance`, { method: 'POST', body: {} });
    assert.equal(rest.json.status, 'success');
    const custom = await enqueue();
    const failed = await env.call(env.d, `/__test/jobs/${custom}/advance`, {
      method: 'POST',
      body: { steps: [{ status: 'running' }, { worker: { type: 'error', reason: 'api', message: 'overloaded' } }, { status: 'api_error' }] },
    });
    assert.equal(failed.json.status, 'api_error');
    const logs = (await env.call(env.d, `/jobs/${custom}/logs`)).json;
    assert.deepEqual(logs.map((e) => e.type), ['error']);
    assert.equal((await env.call(env.d, `/__test/jobs/${id}/advance`, { method: 'POST', body: { once: true } })).status, 409);
  });

  test('jobs run by themselves when the daemon is started to do so', async () => {
    const home = await createHome({ seed: false });
    try {
      const daemons = await startDaemons(home, { autoRunMs: 1 });
      const base = `http://127.0.0.1:${daemons.dispatchPort}`;
      const headers = { 'x-orlim-daemon-token': home.token, 'content-type': 'application/json' };
      const { jobId } = await (await fetch(`${base}/jobs`, { method: 'POST', headers, body: '{"caller":"board"}' })).json();
      const s = await openEventStream(`${base}/events?jobId=${jobId}&token=${home.token}`, { headers: { 'last-event-id': '0' } });
      try {
        await s.waitFor((evs) => evs.some((e) => e.json?.to === 'success'));
      } finally {
        s.close();
      }
    } finally {
      await home.cleanup();
    }
  });
});

describe('the messaging event stream', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  test('an injected message arrives as message:new with the whole message', async () => {
    const s = await openEventStream(`${env.m}/events?token=${env.home.token}`);
    try {
      await s.waitFor((evs) => evs.length > 0);
      const injected = env.daemons.messaging.injectMessage({ kind: 'human-ack', title: 'Check this', sourceApp: 'sequence' });
      const evs = await s.waitFor((list) => list.some((e) => e.event === 'message:new'));
      const ev = evs.find((e) => e.event === 'message:new');
      assert.deepEqual(ev.json.message, injected);
      assert.ok(S.isMessage(ev.json.message));
      assert.ok(Number(ev.id) > 0);
      assert.ok(env.home.readState().messages.some((x) => x.id === injected.id));
    } finally {
      s.close();
    }
  });

  test('a message acknowledged by the program arrives as message:transition', async () => {
    const s = await openEventStream(`${env.m}/events?token=${env.home.token}`);
    try {
      await s.waitFor((evs) => evs.length > 0);
      const r = await env.home.run('messaging', ['ack', WORLD.messages.gate]);
      assert.equal(r.code, 0, r.stderr);
      const evs = await s.waitFor((list) => list.some((e) => e.event === 'message:transition'));
      const ev = evs.find((e) => e.event === 'message:transition');
      assert.deepEqual([ev.json.id, ev.json.from, ev.json.to], [WORLD.messages.gate, 'pending', 'acknowledged']);
    } finally {
      s.close();
    }
  });

  test('the test endpoints inject messages and move them over HTTP', async () => {
    const s = await openEventStream(`${env.m}/events?token=${env.home.token}`);
    try {
      await s.waitFor((evs) => evs.length > 0);
      const made = await env.call(env.m, '/__test/messages', { method: 'POST', body: { title: 'From HTTP', severity: 'error' } });
      assert.equal(made.status, 200);
      assert.deepEqual([made.json.title, made.json.status, made.json.target], ['From HTTP', 'pending', { kind: 'user' }]);
      const moved = await env.call(env.m, `/__test/messages/${made.json.id}/status`, { method: 'POST', body: { status: 'delivered' } });
      assert.ok(moved.json.deliveredAt);
      const evs = await s.waitFor((list) => list.some((e) => e.event === 'message:transition' && e.json.id === made.json.id));
      assert.deepEqual(evs.filter((e) => e.json?.message?.id === made.json.id || e.json?.id === made.json.id).map((e) => e.event), ['message:new', 'message:transition']);
      const dup = await env.call(env.m, '/__test/messages', { method: 'POST', body: { id: made.json.id } });
      assert.equal(dup.status, 409);
    } finally {
      s.close();
    }
  });
});

describe('held sessions', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  const open = () => env.call(env.d, '/sessions', { method: 'POST', body: { caller: 'deputy-chat', payload: { instanceId: 'd-1' } } });

  test('a session greets, answers each message in a turn, and closes', async () => {
    const opened = await open();
    assert.equal(opened.status, 200);
    assert.ok(S.isHeldSession(opened.json));
    const id = opened.json.sessionId;
    const s = await openEventStream(`${env.d}/sessions/${id}/events`, { headers: env.auth });
    try {
      await s.waitFor((evs) => evs.some((e) => e.event === 'turn'));
      assert.deepEqual(s.events[0].json, { sessionId: id });
      const posted = await env.call(env.d, `/sessions/${id}/messages`, { method: 'POST', body: { text: '[operator message 1]\nHow is it going?' } });
      assert.equal(posted.status, 202);
      assert.equal(posted.json.turns, 1);
      await s.waitFor((evs) => evs.filter((e) => e.event === 'turn').length === 2);
      const turns = s.named('turn').map((e) => e.json.turn);
      assert.deepEqual(turns.map((t) => [t.index, t.isError]), [[0, false], [1, false]]);
      assert.equal(turns[1].finalText, 'Noted: How is it going?');
      const closed = await env.call(env.d, `/sessions/${id}/close`, { method: 'POST' });
      assert.deepEqual([closed.status, closed.json.state], [200, 'closed']);
      await s.waitFor(() => s.ended);
      assert.equal(s.events.at(-1).event, 'closed');
      const late = await env.call(env.d, `/sessions/${id}/messages`, { method: 'POST', body: { text: 'still there?' } });
      assert.deepEqual([late.status, late.json.reason, late.json.resumeSessionId], [410, 'closed', null]);
    } finally {
      s.close();
    }
  });

  test('a reopened session stream resumes after the last event id', async () => {
    const id = (await open()).json.sessionId;
    const first = await openEventStream(`${env.d}/sessions/${id}/events`, { headers: env.auth });
    const [turn] = (await first.waitFor((evs) => evs.some((e) => e.event === 'turn'))).filter((e) => e.event === 'turn');
    first.close();
    await env.call(env.d, `/sessions/${id}/messages`, { method: 'POST', body: { text: 'next' } });
    const again = await openEventStream(`${env.d}/sessions/${id}/events`, { headers: { ...env.auth, 'last-event-id': turn.id } });
    try {
      await again.waitFor((evs) => evs.some((e) => e.event === 'turn'));
      assert.deepEqual(again.named('turn').map((e) => e.json.turn.index), [1]);
    } finally {
      again.close();
      await env.daemons.dispatch.endSession(id, 'closed');
    }
  });

  test('a stream opened after the session answered gets what it missed', async () => {
    const id = (await open()).json.sessionId;
    await env.call(env.d, `/sessions/${id}/messages`, { method: 'POST', body: { text: 'early' } });
    await new Promise((r) => setTimeout(r, 200));
    const s = await openEventStream(`${env.d}/sessions/${id}/events`, { headers: env.auth });
    try {
      await s.waitFor((evs) => evs.filter((e) => e.event === 'turn').length === 2);
      assert.equal(s.events[0].event, 'hello');
      assert.deepEqual(s.named('turn').map((e) => e.json.turn.finalText), ['Deputy here. What would you like to change?', 'Noted: early']);
    } finally {
      s.close();
      await env.daemons.dispatch.endSession(id, 'closed');
    }
  });

  test('the daemon refuses sessions it cannot hold', async () => {
    const held = [(await open()).json.sessionId, (await open()).json.sessionId];
    const full = await open();
    assert.equal(full.status, 429);
    const evicted = env.daemons.dispatch.endSession(held[0], 'evicted');
    assert.equal(evicted.state, 'evicted');
    const gone = await env.call(env.d, `/sessions/${held[0]}/messages`, { method: 'POST', body: { text: 'x' } });
    assert.deepEqual([gone.status, gone.json.reason], [410, 'evicted']);
    env.home.mutateState((st) => { st.dispatch.handingOff = true; });
    const handing = await open();
    assert.deepEqual([handing.status, handing.json.reason], [503, 'handing-off']);
    env.home.mutateState((st) => { st.dispatch.handingOff = false; st.dispatch.sessionsHosted = false; });
    const none = await open();
    assert.deepEqual([none.status, none.json.reason], [503, undefined]);
    assert.equal((await env.call(env.d, '/sessions/nope')).status, 404);
  });
});

describe('hostile event streams', () => {
  let env;
  before(async () => { env = await setup(); });
  after(() => env.home.cleanup());

  // The whole body of one `/events` answer, or what came before `ms` passed.
  async function bodyOf(base, query = '', ms = 5000) {
    const res = await fetch(`${base}/events?token=${env.home.token}${query}`, { signal: AbortSignal.timeout(ms) });
    const reader = res.body.getReader();
    let text = '';
    const decoder = new TextDecoder();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        text += decoder.decode(value, { stream: true });
      }
    } catch { /* cut by the time limit */ }
    return { type: res.headers.get('content-type'), text };
  }

  test('a 4 MiB line, ended, then the connection closed; other jobs keep their normal stream', async () => {
    const done = env.daemons.dispatch.hostileEvents('long-line', { durationMs: 2000, jobId: J.running });
    const hostile = await bodyOf(env.d, `&jobId=${J.running}`);
    assert.match(hostile.type, /^text\/event-stream/);
    assert.equal(hostile.text, `data: ${'x'.repeat(4 * 1024 * 1024)}\n\n`);
    const normal = await bodyOf(env.d, `&jobId=${J.queued}`, 300);
    assert.match(normal.text, /event: hello/);
    assert.equal((await done).length, 1);
  });

  test('a flood of worker events, at about the rate asked, until the mode ends', async () => {
    const done = env.daemons.dispatch.hostileEvents('flood', { durationMs: 1000, jobId: J.running, perSecond: 10000 });
    const { text } = await bodyOf(env.d, `&jobId=${J.running}`);
    const events = text.split('\n\n').filter((f) => f.startsWith('event: worker')).length;
    assert.ok(events > 3000 && events <= 10000, `${events} events in 1 s`);
    assert.equal((await done)[0].events, events);
  });

  test('an endless line on the messaging stream, ended with the mode', async () => {
    const done = env.daemons.messaging.hostileEvents('endless-line', { durationMs: 500 });
    const { text } = await bodyOf(env.m);
    assert.ok(text.startsWith('data: xxx') && !text.includes('\n'), 'one line that never ends');
    assert.equal((await done)[0].bytes, text.length);
  });

  test('a job list taken and never answered', async () => {
    env.home.mutateState((s) => { s.dispatch.listHangs = true; });
    const hung = () => fetch(`${env.d}/jobs`, { headers: env.auth, signal: AbortSignal.timeout(500) }).then(() => null, (e) => e);
    let error = await hung();
    // A kept-alive socket the daemon closed meanwhile fails at once: asked again on a new one.
    if (error?.message === 'fetch failed') error = await hung();
    assert.match(String(error), /TimeoutError|aborted/);
    env.home.mutateState((s) => { delete s.dispatch.listHangs; });
    assert.equal((await env.call(env.d, '/jobs')).status, 200);
  });
});
