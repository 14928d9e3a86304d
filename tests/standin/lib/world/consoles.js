// Sample data of the dispatch and scheduler consoles: what the jobs report of
// their runs, the event and stderr logs on disk, the directive snapshots the
// workers received, and schedules with their fires. Also a bulk job seeder for
// measuring the dispatch view over a large queue.
import fs from 'node:fs';
import path from 'node:path';
import { makeJob } from '../jobs.js';

export const CONSOLES = Object.freeze({
  schedules: {
    nightly: '5c000000-0000-4000-8000-000000000001',
    weekly: '5c000000-0000-4000-8000-000000000002',
    once: '5c000000-0000-4000-8000-000000000003',
    sweep: '5c000000-0000-4000-8000-000000000004',
  },
});

const day = 86_400_000;
const hour = 3_600_000;
const minute = 60_000;

function jobDetails(W) {
  const J = W.jobs;
  return {
    [J.running]: { provider: 'claude', model: 'sonnet', exitReason: null, exitCode: null, artifacts: [] },
    [J.success]: { provider: 'claude', model: 'default', exitReason: 'completed', exitCode: 0, artifacts: ['README.md'] },
    [J.error]: { provider: 'codex', model: 'gpt-5', exitReason: 'stalled', exitCode: 1, outputTail: 'npm ERR! network request failed\nworker stopped answering' },
    [J.crashed]: { provider: 'claude', model: 'opus', exitReason: 'signal', exitCode: 137, outputTail: 'harness exited with signal 9' },
    [J.api_error]: { provider: 'claude', model: 'sonnet', exitReason: 'api', exitCode: null, outputTail: '529 overloaded' },
  };
}

function snapshots(W) {
  const file = (p, content, delivery = 'native') => ({ path: p, content, delivery });
  return {
    [W.jobs.running]: {
      version: 1, provider: 'claude', root: '/home/op/src/board', home: '/home/op/.orlim',
      layers: [
        { layer: 'global', files: [file('/home/op/.orlim/directives/AGENTS.md', 'Prefer small pull requests.')] },
        { layer: 'project', files: [file('/home/op/src/board/AGENTS.md', 'Run npm test before review.', 'seeded')] },
      ],
      claudeAppend: { maxChars: 20000, originalChars: 54, truncated: false },
    },
    [W.jobs.success]: { version: 1, provider: 'claude', root: '/home/op/src/orchard', home: '/home/op/.orlim', layers: [], claudeAppend: { maxChars: 20000, originalChars: 0, truncated: false } },
    [W.jobs.error]: { version: 1, provider: 'codex', root: '/home/op/src/board', home: '/home/op/.orlim', error: 'the snapshot file was removed by the janitor' },
  };
}

function schedules(now, W) {
  const S = CONSOLES.schedules;
  const at = (ms) => new Date(now + ms).toISOString();
  const base = {
    caller: 'board', priority: 3, owner: 'operator', projectId: null, overlapPolicy: 'skip', misfirePolicy: 'fire-once',
    cronExpr: null, timezone: null, intervalMs: null, runAt: null, lastFireAt: null, createdAt: at(-10 * day),
    contextId: W.contexts.personal,
  };
  const worker = (prompt) => ({ kind: 'worker', payload: { project: { name: 'global', workingDir: '/home/op/orlim' }, llm: { provider: 'claude', model: 'default' }, agent: { orientation: 'reviewer' }, prompt } });
  return [
    { ...base, id: S.nightly, name: 'nightly review', label: 'nightly review', kind: 'cron', cronExpr: '0 2 * * *', timezone: 'Europe/Oslo', status: 'active', nextFireAt: at(6 * hour), lastFireAt: at(-18 * hour), payload: worker('Review the changes merged yesterday and file ideas for anything risky.') },
    { ...base, id: S.weekly, name: null, label: 'code-task weekly', kind: 'interval', intervalMs: 7 * day, status: 'paused', nextFireAt: null, lastFireAt: at(-3 * day), projectId: W.projects.board, payload: { kind: 'sequence-start', sequence: 'code-task', project: W.projects.board, input: { task: 'Bump the dependencies' } } },
    { ...base, id: S.once, name: 'release notes', label: 'release notes', kind: 'once', runAt: at(-2 * day + 45_000), status: 'completed', nextFireAt: null, lastFireAt: at(-2 * day + 45_000), payload: worker('Draft the release notes.') },
    { ...base, id: S.sweep, name: 'janitor sweep', label: 'janitor sweep', owner: 'system', caller: 'maintenance', kind: 'interval', intervalMs: 90 * minute, status: 'active', priority: 5, nextFireAt: at(40 * minute), lastFireAt: at(-50 * minute), payload: { kind: 'command', argv: ['orlim-janitor', 'sweep', '--quiet'] } },
  ];
}

function fires(now, W) {
  const S = CONSOLES.schedules;
  const at = (ms) => new Date(now + ms).toISOString();
  const fire = (n, fields) => ({ id: `5f000000-0000-4000-8000-${String(n).padStart(12, '0')}`, dispatchJobId: null, sequenceRunId: null, output: null, terminalReason: null, enqueueError: null, ...fields });
  return [
    fire(1, { scheduleId: S.nightly, firedAt: at(-18 * hour), status: 'enqueued', dispatchJobId: W.jobs.error }),
    fire(2, { scheduleId: S.nightly, firedAt: at(-42 * hour), status: 'enqueued', dispatchJobId: 'a0000000-0000-4000-8000-0000000000ff' }),
    fire(3, { scheduleId: S.nightly, firedAt: at(-66 * hour), status: 'skipped-overlap', terminalReason: 'the previous run was still going' }),
    fire(4, { scheduleId: S.weekly, firedAt: at(-3 * day), status: 'enqueued', sequenceRunId: W.runs.succeeded }),
    fire(5, { scheduleId: S.once, firedAt: at(-2 * day + 45_000), status: 'enqueue-failed', enqueueError: 'dispatch daemon unreachable' }),
    fire(6, { scheduleId: S.sweep, firedAt: at(-50 * minute), status: 'succeeded', output: 'swept 3 stale worktrees' }),
  ];
}

/** Adds the consoles' sample data to a world state. */
export function addConsoleWorld(state, now, W) {
  const details = jobDetails(W);
  for (const job of state.dispatch.jobs) Object.assign(job, { provider: null, model: null, exitReason: null, exitCode: null }, details[job.id] ?? {});
  state.directives = { received: snapshots(W) };
  state.scheduler = { schedules: schedules(now, W), fires: fires(now, W) };
  return state;
}

export const jobLogDir = (home) => path.join(home, 'logs', 'dispatch');

/** Writes each job's event log and stderr log below the home and names them on the job. */
export function writeJobLogs(home, state) {
  const dir = jobLogDir(home);
  fs.mkdirSync(dir, { recursive: true });
  for (const job of state.dispatch.jobs) {
    const events = state.dispatch.workerEvents?.[job.id];
    if (!events) continue;
    const file = path.join(dir, `${job.id}.ndjson`);
    fs.writeFileSync(file, events.map((e) => JSON.stringify(e)).join('\n') + '\n');
    fs.writeFileSync(path.join(dir, `${job.id}.stderr.log`), events.filter((e) => e.type === 'log').map((e) => e.line).join('\n'));
    job.eventLogPath = file;
  }
}

const statuses = ['queued', 'running', 'success', 'error', 'crashed', 'cancelled', 'api_error'];
const callers = ['board', 'sequence', 'scheduler', 'deputy'];

/** Adds `count` varied jobs to the state (newest first), for measuring large lists. */
export function seedManyJobs(state, count, now = Date.now(), contextId = null) {
  for (let i = 0; i < count; i += 1) {
    const status = statuses[i % statuses.length];
    const queuedAt = new Date(now - (i + 10) * minute).toISOString();
    const done = status !== 'queued' && status !== 'running';
    const durationMs = done && i % 5 !== 0 ? ((i * 7919) % 3_600_000) + 1000 : null;
    state.dispatch.jobs.push(makeJob({
      id: `b${String(i).padStart(7, '0')}-0000-4000-8000-000000000000`,
      status,
      caller: callers[i % callers.length],
      priority: (i % 5) + 1,
      queuedAt,
      startedAt: status === 'queued' ? null : queuedAt,
      durationMs,
      contextId,
      usage: i % 3 === 0 ? null : { totalCostUsd: ((i * 31) % 500) / 100, inputTokens: i * 13, outputTokens: i * 3, cacheCreationTokens: 0, cacheReadTokens: i },
      payload: { kind: 'worker-run', title: `Bulk job ${i}`, prompt: `Bulk job ${i}.` },
    }));
  }
  return state;
}
