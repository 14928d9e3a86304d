// The relay program: a worker's open question sets, their answers, and
// written instructions to a running job.
import { movedOn, notFound, usageError } from '../args.js';
import { newId } from './util.js';

const relayOf = (state) => {
  state.relay ??= { questions: [], messages: [] };
  state.relay.questions ??= [];
  state.relay.messages ??= [];
  return state.relay;
};

const isOpen = (set, now = Date.now()) => set.status === 'open' && Date.parse(set.expiresAt) > now;

function mustJob(state, id) {
  if (!(state.dispatch?.jobs ?? []).some((j) => j.id === id)) throw notFound(`job not found: ${id}`);
}

function parsePicks(text) {
  let picks;
  try {
    picks = JSON.parse(text);
  } catch {
    throw usageError('--picks must be JSON');
  }
  const ok = Array.isArray(picks) && picks.every((p) => Array.isArray(p) && p.every((n) => Number.isInteger(n) && n >= 0));
  if (!ok) throw usageError('--picks must be an array of arrays of option positions');
  return picks;
}

export const relayCommands = {
  questions: {
    args: [1, 1],
    flags: { '--open': 'bool' },
    run: (ctx) => {
      const sets = relayOf(structuredClone(ctx.state)).questions.filter((q) => q.jobId === ctx.args[0]);
      return ctx.flags.open ? sets.filter((q) => isOpen(q)) : sets;
    },
  },
  answer: {
    flags: { '--id': 'string', '--picks': 'string' },
    run: (ctx) => {
      if (ctx.flags.id === undefined || ctx.flags.picks === undefined) throw usageError('answer needs --id <id> --picks <json>');
      const picks = parsePicks(ctx.flags.picks);
      return ctx.mutate((s) => {
        const set = relayOf(s).questions.find((q) => q.id === ctx.flags.id);
        if (!set || !isOpen(set)) throw notFound(`question set ${ctx.flags.id} is not open`);
        if (picks.length !== set.questions.length) throw usageError(`expected ${set.questions.length} pick lists, got ${picks.length}`);
        Object.assign(set, { status: 'answered', picks, answeredAt: new Date().toISOString() });
        return { id: set.id, status: set.status };
      });
    },
  },
  'send-message': {
    flags: { '--job-id': 'string', '--kind': 'string', '--body': 'string' },
    run: (ctx) => {
      const { 'job-id': jobId, kind, body } = ctx.flags;
      if (jobId === undefined || kind === undefined || body === undefined) throw usageError('send-message needs --job-id, --kind and --body');
      return ctx.mutate((s) => {
        mustJob(s, jobId);
        const job = s.dispatch.jobs.find((j) => j.id === jobId);
        if (['success', 'error', 'crashed', 'cancelled', 'api_error'].includes(job.status)) throw movedOn(`job ${jobId} has finished`);
        const message = { id: newId(), jobId, kind, body, status: 'pending', createdAt: new Date().toISOString(), deliveredAt: null, forwardedToJobId: null };
        relayOf(s).messages.push(message);
        return message;
      });
    },
  },
  inbox: {
    args: [1, 1],
    run: (ctx) => relayOf(structuredClone(ctx.state)).messages.filter((m) => m.jobId === ctx.args[0]),
  },
};
