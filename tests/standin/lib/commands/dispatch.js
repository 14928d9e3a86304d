// The dispatch program's reports; jobs themselves are the daemon's.
import { failure, notFound } from '../args.js';
import { reply } from '../reply.js';
import { FAILED_JOB, TERMINAL_JOB, dispatchStats } from '../jobs.js';
import { countBy, newestFirst } from './util.js';

function filterJobs(ctx) {
  const f = ctx.flags;
  return ctx.state.dispatch.jobs
    .filter((j) => !f.status || f.status.includes(j.status))
    .filter((j) => !f.caller || j.caller === f.caller)
    .filter((j) => !ctx.explicitContext || j.contextId === ctx.explicitContext);
}

function since(ctx) {
  const t = Date.parse(ctx.flags.since);
  if (Number.isNaN(t)) throw failure(`--since is not a time: ${ctx.flags.since}`);
  return t;
}

export const dispatchCommands = {
  list: {
    flags: { '--status': 'list', '--caller': 'string', '--summary': 'bool', '--limit': 'int' },
    run: (ctx) => {
      const jobs = filterJobs(ctx).sort(newestFirst('queuedAt'));
      if (!ctx.flags.summary) return ctx.flags.limit === undefined ? jobs : jobs.slice(0, ctx.flags.limit);
      const callers = [...countBy(jobs, (j) => j.caller)]
        .map(([caller, count]) => ({ caller, count }))
        .sort((a, b) => b.count - a.count || a.caller.localeCompare(b.caller));
      return { total: jobs.length, callers };
    },
  },
  history: {
    flags: { '--since': 'string', '--caller': 'string' },
    run: (ctx) => {
      if (!ctx.flags.since) throw failure('history needs --since <ISO time>');
      const from = since(ctx);
      const jobs = ctx.state.dispatch.jobs
        .filter((j) => TERMINAL_JOB.has(j.status) && j.finishedAt && Date.parse(j.finishedAt) >= from)
        .filter((j) => !ctx.flags.caller || j.caller === ctx.flags.caller);
      const success = jobs.filter((j) => j.status === 'success').length;
      const failed = jobs.filter((j) => FAILED_JOB.has(j.status));
      const events = ctx.state.dispatch.workerEvents ?? {};
      const denials = jobs.map((j) => (events[j.id] ?? []).filter((e) => e.type === 'policy_deny').length);
      const readable = jobs.filter((j) => (events[j.id] ?? []).length > 0).length;
      return {
        window: { since: new Date(from).toISOString(), until: ctx.now() },
        terminal: { total: jobs.length, success, failure: failed.length, cancelled: jobs.filter((j) => j.status === 'cancelled').length },
        reliability: { successes: success, denominator: success + failed.length },
        recoveryAttempts: jobs.filter((j) => j.recoveryOf).length,
        stalledFailures: failed.filter((j) => j.error?.kind === 'stalled').length,
        capabilityRefusedFailures: failed.filter((j) => j.error?.kind === 'capability-refused').length,
        policyDenials: { events: denials.reduce((a, b) => a + b, 0), affectedJobs: denials.filter((n) => n > 0).length },
        logCoverage: { readableJobs: readable, unavailableJobs: jobs.length - readable },
      };
    },
  },
  stats: {
    run: (ctx) => dispatchStats(ctx.state),
  },
  'circuit reset': {
    run: (ctx) => ctx.mutate((s) => {
      const c = s.dispatch.circuit;
      const result = { reset: true, wasOpen: Boolean(c.open), clearedFailures: c.failures ?? 0, clearedOpenUntil: c.openUntil ?? null };
      s.dispatch.circuit = { open: false, openUntil: null, reopensInMs: null, failures: 0 };
      return result;
    }),
  },
  pause: {
    run: (ctx) => ctx.mutate((s) => {
      s.dispatch.admissionPaused = true;
      return { admissionPaused: true };
    }),
  },
  resume: {
    run: (ctx) => ctx.mutate((s) => {
      s.dispatch.admissionPaused = false;
      return { admissionPaused: false };
    }),
  },
  status: {
    args: [1, 1],
    run: (ctx) => {
      const job = ctx.state.dispatch.jobs.find((j) => j.id === ctx.args[0]);
      if (!job) throw notFound(`job not found: ${ctx.args[0]}`);
      return job;
    },
  },
  terminal: {
    args: [1, 1],
    run: (ctx) => {
      const id = ctx.args[0];
      const job = ctx.state.dispatch.jobs.find((j) => j.id === id);
      if (!job) throw notFound(`job not found: ${id}`);
      if (job.status !== 'running') throw failure(`job ${id} is ${job.status}; only a running job has a terminal`);
      const session = `orlim-${id.slice(0, 8)}`;
      return reply({
        report: { jobId: id, multiplexer: 'tmux', session, attach: ['tmux', 'attach-session', '-t', session] },
        lines: [`attach with: tmux attach-session -t ${session}`],
      });
    },
  },
};
