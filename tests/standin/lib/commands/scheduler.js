// The scheduler program: schedules, their fires and the state actions, over
// state.scheduler. Firing a worker schedule queues a dispatch job.
import { failure, movedOn, notFound, usageError } from '../args.js';
import { makeJob } from '../jobs.js';
import { newId } from './util.js';

const UNIT_MS = { s: 1000, m: 60_000, h: 3_600_000, d: 86_400_000 };

// "90s", "30m", "1h 30m": whole numbers of s, m, h or d; nothing else.
export function parseEvery(text) {
  const trimmed = String(text).trim();
  if (!/^\d+[smhd](\s*\d+[smhd])*$/.test(trimmed)) throw usageError(`--every takes whole numbers of s, m, h or d, got ${JSON.stringify(text)}`);
  let ms = 0;
  for (const [, n, unit] of trimmed.matchAll(/(\d+)([smhd])/g)) ms += Number(n) * UNIT_MS[unit];
  if (ms === 0) throw usageError('--every must be above zero');
  return ms;
}

function store(s) {
  s.scheduler ??= { schedules: [], fires: [] };
  return s.scheduler;
}

function find(s, id) {
  const row = store(s).schedules.find((x) => x.id === id);
  if (!row) throw notFound(`schedule not found: ${id}`);
  return row;
}

// The trigger options of schedule and update; null when none is given.
function triggerOf(flags, now) {
  const given = ['at', 'cron', 'every'].filter((k) => flags[k] !== undefined);
  if (given.length > 1) throw usageError('give one of --at, --cron, --every');
  if (flags.timezone !== undefined && flags.cron === undefined) throw usageError('--timezone goes with --cron');
  if (given.length === 0) return null;
  if (flags.at !== undefined) {
    const t = Date.parse(flags.at);
    if (Number.isNaN(t)) throw usageError(`--at is not a time: ${flags.at}`);
    return { kind: 'once', runAt: new Date(t).toISOString(), cronExpr: null, timezone: null, intervalMs: null, nextFireAt: t > now ? new Date(t).toISOString() : null };
  }
  if (flags.cron !== undefined) {
    if (flags.cron.trim().split(/\s+/).length !== 5) throw usageError(`--cron needs five fields: ${flags.cron}`);
    return { kind: 'cron', cronExpr: flags.cron, timezone: flags.timezone ?? null, runAt: null, intervalMs: null, nextFireAt: new Date(now + 3_600_000).toISOString() };
  }
  const intervalMs = parseEvery(flags.every);
  return { kind: 'interval', intervalMs, runAt: null, cronExpr: null, timezone: null, nextFireAt: new Date(now + intervalMs).toISOString() };
}

const optionFlags = { '--name': 'string', '--priority': 'int', '--overlap': 'string', '--misfire': 'string', '--at': 'string', '--cron': 'string', '--timezone': 'string', '--every': 'string' };

function transition(action, from, to) {
  return {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const row = find(s, ctx.args[0]);
      if (!from.includes(row.status)) throw movedOn(`schedule ${row.id} is ${row.status}; cannot ${action}`);
      row.status = to;
      return row;
    }),
  };
}

export const schedulerCommands = {
  list: {
    flags: { '--status': 'string' },
    run: (ctx) => store(ctx.state).schedules
      .filter((x) => !ctx.flags.status || x.status === ctx.flags.status)
      .filter((x) => !ctx.explicitContext || x.contextId === ctx.explicitContext),
  },
  history: {
    args: [1, 1],
    run: (ctx) => {
      find(ctx.state, ctx.args[0]);
      return store(ctx.state).fires.filter((f) => f.scheduleId === ctx.args[0]).sort((a, b) => b.firedAt.localeCompare(a.firedAt));
    },
  },
  pause: transition('pause', ['active'], 'paused'),
  resume: transition('resume', ['paused'], 'active'),
  disable: transition('disable', ['active', 'paused'], 'disabled'),
  enable: transition('enable', ['disabled'], 'active'),
  fire: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const row = find(s, ctx.args[0]);
      const at = ctx.now();
      const fire = { id: newId(), scheduleId: row.id, firedAt: at, status: 'enqueued', dispatchJobId: null, sequenceRunId: null, output: null, terminalReason: null, enqueueError: null };
      if (row.payload.kind === 'worker') {
        const job = makeJob({ caller: 'scheduler', priority: row.priority, contextId: row.contextId ?? null, queuedAt: at, payload: row.payload.payload });
        s.dispatch.jobs.push(job);
        fire.dispatchJobId = job.id;
      } else {
        fire.status = 'succeeded';
        fire.output = `fired ${row.payload.kind}`;
      }
      store(s).fires.push(fire);
      row.lastFireAt = at;
      return fire;
    }),
  },
  delete: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const row = find(s, ctx.args[0]);
      if (row.owner === 'system') throw failure(`schedule ${row.id} is registry-managed`);
      const st = store(s);
      st.schedules = st.schedules.filter((x) => x.id !== row.id);
      return { id: row.id, deleted: true };
    }),
  },
  schedule: {
    flags: { ...optionFlags, '--caller': 'string', '--kind': 'string', '--sequence': 'string', '--input': 'json', '--project': 'string', '--file': 'string' },
    run: (ctx) => {
      const f = ctx.flags;
      const trigger = triggerOf(f, Date.now());
      if (!trigger) throw usageError('schedule needs one of --at, --cron, --every');
      let payload;
      if (f.kind === 'worker') {
        if (!f.file) throw usageError('a worker schedule needs --file <payload.json>');
        payload = { kind: 'worker', payload: JSON.parse(ctx.readInput(f.file)) };
      } else if (f.kind === 'sequence-start') {
        if (!f.sequence) throw usageError('a sequence schedule needs --sequence');
        payload = { kind: 'sequence-start', sequence: f.sequence, input: f.input ?? {}, ...(f.project ? { project: f.project } : {}) };
      } else throw usageError(`--kind must be worker or sequence-start, got ${JSON.stringify(f.kind)}`);
      return ctx.mutate((s) => {
        const row = {
          id: newId(), name: f.name ?? null, label: f.name ?? `${f.kind} ${trigger.kind}`, caller: f.caller ?? 'board', owner: 'operator',
          status: 'active', priority: f.priority ?? 3, overlapPolicy: f.overlap ?? 'skip', misfirePolicy: f.misfire ?? 'fire-once',
          contextId: f.context ?? null, projectId: f.project ?? payload.payload?.project?.id ?? null,
          lastFireAt: null, createdAt: ctx.now(), payload, ...trigger,
        };
        store(s).schedules.push(row);
        return row;
      });
    },
  },
  update: {
    args: [1, 1],
    flags: optionFlags,
    run: (ctx) => ctx.mutate((s) => {
      const row = find(s, ctx.args[0]);
      const f = ctx.flags;
      const trigger = triggerOf(f, Date.now());
      if (f.name !== undefined) Object.assign(row, { name: f.name, label: f.name });
      if (f.priority !== undefined) row.priority = f.priority;
      if (f.overlap !== undefined) row.overlapPolicy = f.overlap;
      if (f.misfire !== undefined) row.misfirePolicy = f.misfire;
      if (trigger) {
        Object.assign(row, trigger);
        if (row.status === 'completed' && trigger.nextFireAt) row.status = 'active';
      }
      return row;
    }),
  },
};
