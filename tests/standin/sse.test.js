import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createHome, openEventStream, startDaemons } from './harness.js';
import { sampleStream } from './daemons.js';
import { LINE_ENDS, SseParser, formatFrame, parseSse } from './lib/sse.js';

const ENDS = Object.entries(LINE_ENDS);

// Feeds text to a parser in the given chunks and returns every event.
function feed(chunks) {
  const p = new SseParser();
  return chunks.flatMap((chunk) => p.push(chunk));
}

describe('the frame writer', () => {
  const frames = [
    { comment: 'hello', retry: 500 },
    { id: 7, event: 'worker', data: { jobId: 'j', event: { seq: 1, type: 'log', t: 'now', line: 'a: b' } } },
    { event: 'note', data: 'first line\nsecond line' },
    { id: 8, event: 'transition', data: {} },
  ];

  for (const [name, eol] of ENDS) {
    test(`frames written with ${name} ends read back the same`, () => {
      const text = frames.map((f) => formatFrame(f, eol)).join('');
      assert.ok(!/[\r\n]/.test(text.split(eol).join('')), `a foreign line end in a ${name} stream`);
      const parser = new SseParser();
      assert.deepEqual(parser.push(text), [
        { event: 'worker', data: JSON.stringify(frames[1].data), id: '7' },
        { event: 'note', data: 'first line\nsecond line', id: '7' },
        { event: 'transition', data: '{}', id: '8' },
      ]);
      assert.equal(parser.reconnectMs, 500);
    });
  }

  test('a frame is its lines followed by one blank line', () => {
    assert.equal(formatFrame({ id: 3, event: 'transition', data: { a: 1 } }), 'id: 3\nevent: transition\ndata: {"a":1}\n\n');
    assert.equal(formatFrame({ event: 'x', data: 'a\r\nb' }, '\r\n'), 'event: x\r\ndata: a\r\ndata: b\r\n\r\n');
  });
});

describe('the stream parser', () => {
  const cases = [
    ['a frame without data is no event', 'event: x\n\n', []],
    ['a frame without an event name is a message', 'data: 1\n\n', [{ event: 'message', data: '1', id: '' }]],
    ['comments are skipped', ': hi\nevent: a\n: there\ndata: 2\n\n', [{ event: 'a', data: '2', id: '' }]],
    ['one blank after the colon is dropped, no more', 'event: a\ndata:  two\ndata:x\n\n', [{ event: 'a', data: ' two\nx', id: '' }]],
    ['a field without a colon has an empty value', 'event: a\ndata\n\n', [{ event: 'a', data: '', id: '' }]],
    ['the last id carries over to later events', 'id: 4\nevent: a\ndata: 1\n\nevent: b\ndata: 2\n\n', [{ event: 'a', data: '1', id: '4' }, { event: 'b', data: '2', id: '4' }]],
    ['an unfinished frame at the end is dropped', 'event: a\ndata: 1\n\nevent: b\ndata: 2\n', [{ event: 'a', data: '1', id: '' }]],
    ['a leading byte order mark is ignored', '\ufeffevent: a\ndata: 1\n\n', [{ event: 'a', data: '1', id: '' }]],
    ['CR, LF and CRLF may be mixed', 'event: a\rdata: 1\r\n\nevent: b\ndata: 2\r\r', [{ event: 'a', data: '1', id: '' }, { event: 'b', data: '2', id: '' }]],
  ];

  for (const [name, text, expected] of cases) {
    test(name, () => assert.deepEqual(parseSse(text), expected));
  }

  test('retry sets the reconnection time when it is digits', () => {
    const p = new SseParser();
    p.push('retry: 250\n\nretry: soon\n\n');
    assert.equal(p.reconnectMs, 250);
  });

  test('every split of the stream into two chunks reads the same', () => {
    for (const [name, eol] of ENDS) {
      const text = sampleStream(eol);
      const whole = parseSse(text);
      for (let i = 0; i <= text.length; i += 1) {
        assert.deepEqual(feed([text.slice(0, i), text.slice(i)]), whole, `${name} split at ${i}`);
      }
    }
  });

  test('a stream fed one character at a time reads the same', () => {
    const text = sampleStream('\r\n');
    assert.deepEqual(feed([...text]), parseSse(text));
  });
});

describe('streams served by the daemons', () => {
  let home;
  let daemons;
  before(async () => {
    home = await createHome({ seed: true });
    daemons = await startDaemons(home);
  });
  after(() => home.cleanup());

  const base = () => `http://127.0.0.1:${daemons.dispatchPort}`;

  test('the sample stream uses the line end asked for and parses alike', async () => {
    const expected = [
      { event: 'transition', id: '1' },
      { event: 'worker', id: '2' },
      { event: 'message', id: '2' },
      { event: 'message:new', id: '3' },
    ];
    for (const [name, eol] of ENDS) {
      const res = await fetch(`${base()}/__test/sample-stream?lineEnd=${name}&token=${home.token}`);
      const text = await res.text();
      assert.equal(text, sampleStream(eol));
      const events = parseSse(text);
      assert.deepEqual(events.map(({ event, id }) => ({ event, id })), expected, name);
      assert.deepEqual(JSON.parse(events[1].data).event.line, 'é');
    }
  });

  test('a live stream asked for CRLF ends every line with CRLF', async () => {
    for (const port of [daemons.dispatchPort, daemons.messagingPort]) {
      const s = await openEventStream(`http://127.0.0.1:${port}/events?lineEnd=crlf&token=${home.token}`);
      try {
        if (port === daemons.messagingPort) daemons.messaging.injectMessage({ title: 'crlf' });
        else {
          const { jobId } = await (await fetch(`${base()}/jobs`, { method: 'POST', headers: { 'x-orlim-daemon-token': home.token }, body: '{}' })).json();
          await daemons.dispatch.advanceJob(jobId);
        }
        await s.waitFor((evs) => evs.some((e) => e.event !== 'hello'));
        assert.ok(s.raw.includes('\r\n\r\n'));
        assert.ok(!/\r(?!\n)|(?<!\r)\n/.test(s.raw), JSON.stringify(s.raw.slice(0, 200)));
      } finally {
        s.close();
      }
    }
  });

  test('an unknown line end is refused', async () => {
    const res = await fetch(`${base()}/events?lineEnd=nel&token=${home.token}`);
    assert.equal(res.status, 400);
    assert.match((await res.json()).error, /unknown line end/);
  });
});
