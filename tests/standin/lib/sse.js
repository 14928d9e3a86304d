// Server-sent events: the frame writer the daemons use and a parser that reads
// streams the way the published format says (CR, LF and CRLF line ends).

export const LINE_ENDS = Object.freeze({ lf: '\n', crlf: '\r\n', cr: '\r' });

export function lineEndOf(name, fallback = '\n') {
  if (name === undefined || name === null || name === '') return fallback;
  const end = LINE_ENDS[String(name).toLowerCase()];
  if (end === undefined) throw new Error(`unknown line end ${name}`);
  return end;
}

// One frame: optional comment, retry, id and event lines, then the data lines.
export function formatFrame({ comment, retry, id, event, data } = {}, eol = '\n') {
  let out = '';
  if (comment !== undefined) {
    for (const line of String(comment).split(/\r\n|\r|\n/)) out += `:${line ? ` ${line}` : ''}${eol}`;
  }
  if (retry !== undefined) out += `retry: ${retry}${eol}`;
  if (id !== undefined && id !== null) out += `id: ${id}${eol}`;
  if (event !== undefined) out += `event: ${event}${eol}`;
  if (data !== undefined) {
    const text = typeof data === 'string' ? data : JSON.stringify(data);
    for (const line of text.split(/\r\n|\r|\n/)) out += `data: ${line}${eol}`;
  }
  return out + eol;
}

// Incremental parser. push() takes text chunks and returns the events completed
// by them, each { event, data, id }; a frame without data is no event. The last
// retry value read is kept in reconnectMs.
export class SseParser {
  constructor() {
    this.buffer = '';
    this.started = false;
    this.pendingCR = false;
    this.lastEventId = '';
    this.reconnectMs = null;
    this.reset();
  }

  reset() {
    this.eventType = '';
    this.dataLines = null;
  }

  push(chunk) {
    let text = chunk;
    if (!this.started && text.length) {
      this.started = true;
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    // A CR that ended the previous chunk already ended its line; drop its LF.
    if (this.pendingCR && text.startsWith('\n')) text = text.slice(1);
    this.pendingCR = false;
    this.buffer += text;
    const out = [];
    for (;;) {
      const m = /\r\n|\r|\n/.exec(this.buffer);
      if (!m) break;
      if (m[0] === '\r' && m.index === this.buffer.length - 1) this.pendingCR = true;
      const line = this.buffer.slice(0, m.index);
      this.buffer = this.buffer.slice(m.index + m[0].length);
      const ev = this.line(line);
      if (ev) out.push(ev);
    }
    return out;
  }

  line(line) {
    if (line === '') {
      const frame = this.dataLines === null ? null : {
        event: this.eventType || 'message',
        data: this.dataLines.join('\n'),
        id: this.lastEventId,
      };
      this.reset();
      return frame;
    }
    if (line.startsWith(':')) return null;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.eventType = value;
    else if (field === 'data') (this.dataLines ??= []).push(value);
    else if (field === 'id') {
      if (!value.includes('\0')) this.lastEventId = value;
    } else if (field === 'retry') {
      if (/^\d+$/.test(value)) this.reconnectMs = Number(value);
    }
    return null;
  }
}

export function parseSse(text) {
  const parser = new SseParser();
  return parser.push(text);
}
