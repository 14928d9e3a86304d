// Ending what a test started before its folders go. Processes are found by
// what they inherited (an environment entry, or a folder named in their
// environment), not by a snapshot of a process tree: a program started a
// moment ago, or one whose parent has already ended, is ended and waited for
// too. Linux only (reads /proc).
import fs from 'node:fs';
import path from 'node:path';

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return '';
  }
}

// Running, not a zombie: a zombie writes nothing, and its parent (maybe not us) reaps it.
function alive(pid) {
  const stat = readProc(pid, 'stat');
  return stat !== '' && !/^Z/.test(stat.slice(stat.lastIndexOf(')') + 2));
}

const environment = (pid) => readProc(pid, 'environ').split('\0');

/** A mark: the processes whose environment holds `entry` ("NAME=value"). */
export const carrying = (entry) => (pid) => environment(pid).includes(entry);

/** A mark: the processes that run in `folder`: it, or a path below it, is the value of
 *  one of their environment variables (HOME, ORLIM_HOME, a PATH entry). */
export function runningIn(folder) {
  const root = path.resolve(folder);
  const inside = (value) => value === root || value.startsWith(root + path.sep);
  const named = (entry) => entry.slice(entry.indexOf('=') + 1).split(path.delimiter).some(inside);
  return (pid) => environment(pid).some(named);
}

/** The live processes, other than this one, that bear the mark. */
export function processesWith(mark) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
    .filter((pid) => pid !== process.pid && mark(pid) && alive(pid));
}

const describe = (pid) => `${pid} (${readProc(pid, 'cmdline').split('\0').filter(Boolean).join(' ').slice(0, 200)})`;

/** Ends every process that bears the mark and waits until none is left: first `graceMs`
 *  for them to end by themselves (the web processes finish writing local storage as the
 *  board closes), then SIGTERM, then SIGKILL. Each step looks again for marked processes,
 *  so one started meanwhile (the mark is inherited) is ended too; a pid is signalled only
 *  while it still bears the mark. Throws when some are still there. */
export async function endProcessesWith(mark, { graceMs = 0 } = {}) {
  const bearing = (pid) => alive(pid) && mark(pid);
  const waitUpTo = async (pids, ms) => {
    const deadline = Date.now() + ms;
    let left = pids.filter(bearing);
    while (left.length && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
      left = left.filter(bearing);
    }
  };
  const signal = (sig) => {
    const pids = processesWith(mark);
    for (const pid of pids) {
      try {
        process.kill(pid, sig);
      } catch { /* gone */ }
    }
    return pids;
  };
  await waitUpTo(processesWith(mark), graceMs);
  for (let round = 0; round < 5; round++) {
    await waitUpTo(signal('SIGTERM'), 3000);
    await waitUpTo(signal('SIGKILL'), 10000);
    if (processesWith(mark).length === 0) return;
  }
  throw new Error(`processes still running: ${processesWith(mark).map(describe).join(', ')}`);
}

/** Removes a throw-away folder once nothing runs in it any more. */
export async function removeFolder(folder, { graceMs = 0 } = {}) {
  await endProcessesWith(runningIn(folder), { graceMs });
  fs.rmSync(folder, { recursive: true, force: true });
}
