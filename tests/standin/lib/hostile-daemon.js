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
// once the reader hangs up (or `maxBytes` passed).
export function writeEndlessLine(res, options) {
  return writeChunks(res, 'data: ', 'x', options);
}

// Answers 200 with a JSON array of `bytes` or so, without a declared length.
export function writeOversizedJson(res, headers, bytes) {
  res.writeHead(200, { ...headers, 'content-type': 'application/json', 'cache-control': 'no-store' });
  return writeChunks(res, '["', 'x', { maxBytes: bytes, last: '"]' });
}
