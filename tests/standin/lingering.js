// A stand-in program that leaves a writer behind, for checking teardowns: its
// first run starts a process that keeps writing files into <home>/tmp for a
// while, ignoring SIGTERM, and the program itself ends as usual, so the
// writer's parent is gone long before anyone removes the home.
import fs from 'node:fs';
import path from 'node:path';

const shQuote = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;

/** Makes `<home>/bin/<app>` leave the writer on its first run; gives the writer's folder. */
export function installLingering(orlimHome, app, { seconds = 30 } = {}) {
  const file = path.join(orlimHome, 'bin', app);
  const tmp = path.join(orlimHome, 'tmp');
  const [shebang, ...rest] = fs.readFileSync(file, 'utf8').split('\n');
  const writer = [
    `if mkdir ${shQuote(path.join(tmp, 'linger.started'))} 2>/dev/null; then`,
    `  ( trap '' TERM; end=$(( $(date +%s) + ${seconds} )); i=0`,
    '    while [ "$(date +%s)" -lt "$end" ]; do',
    `      i=$((i + 1)); echo "$i" > ${shQuote(tmp)}/linger-$i; sleep 0.05`,
    '    done ) </dev/null >/dev/null 2>&1 &',
    'fi',
  ];
  fs.writeFileSync(file, [shebang, ...writer, ...rest].join('\n'), { mode: 0o755 });
  return tmp;
}

/** The files the writer has written so far. */
export function lingerFiles(tmp) {
  try {
    return fs.readdirSync(tmp).filter((name) => name.startsWith('linger-'));
  } catch {
    return [];
  }
}
