// Messages to the operator and from the services.
import { movedOn, notFound, usageError } from '../args.js';
import { limited, newestFirst } from './util.js';

const TERMINAL = new Set(['acknowledged', 'expired', 'failed']);

function refMatches(ref, wanted) {
  if (!ref || typeof ref !== 'object') return false;
  return Object.entries(wanted).every(([k, v]) => JSON.stringify(ref[k]) === JSON.stringify(v));
}

function acknowledge(msg, response, now) {
  msg.status = 'acknowledged';
  msg.acknowledgedAt = now;
  msg.response = response ?? null;
}

export const messagingCommands = {
  list: {
    flags: { '--status': 'string', '--source-app': 'string', '--target-kind': 'string', '--limit': 'int' },
    run: (ctx) => {
      const f = ctx.flags;
      const rows = ctx.state.messages
        .filter((m) => !f.status || m.status === f.status)
        .filter((m) => !f['source-app'] || m.sourceApp === f['source-app'])
        .filter((m) => !f['target-kind'] || m.target?.kind === f['target-kind'])
        .sort(newestFirst('createdAt'));
      return limited(rows, f.limit);
    },
  },
  'find-by-source-ref': {
    flags: { '--source-app': 'string', '--source-ref': 'json' },
    run: (ctx) => {
      const app = ctx.flags['source-app'];
      const ref = ctx.flags['source-ref'];
      if (!app || !ref || typeof ref !== 'object') throw usageError('--source-app and --source-ref (a JSON object) are required');
      return ctx.state.messages.filter((m) => m.sourceApp === app && refMatches(m.sourceRef, ref)).sort(newestFirst('createdAt'));
    },
  },
  ack: {
    args: [0, 1],
    flags: { '--response': 'json', '--ids': 'list' },
    run: (ctx) => {
      const now = ctx.now();
      if (ctx.flags.ids) {
        if (ctx.args.length) throw usageError('give either an id or --ids, not both');
        return ctx.mutate((s) => {
          const result = { acknowledged: 0, alreadyTerminal: 0, notFound: 0 };
          for (const id of ctx.flags.ids) {
            const msg = s.messages.find((m) => m.id === id);
            if (!msg) result.notFound += 1;
            else if (TERMINAL.has(msg.status)) result.alreadyTerminal += 1;
            else {
              acknowledge(msg, null, now);
              result.acknowledged += 1;
            }
          }
          return result;
        });
      }
      const id = ctx.args[0];
      if (!id) throw usageError('ack needs a message id or --ids');
      return ctx.mutate((s) => {
        const msg = s.messages.find((m) => m.id === id);
        if (!msg) throw notFound(`message not found: ${id}`);
        if (TERMINAL.has(msg.status)) throw movedOn(`message ${id} is already ${msg.status}`);
        acknowledge(msg, ctx.flags.response, now);
        return [msg];
      });
    },
  },
  'mark-delivered': {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const msg = s.messages.find((m) => m.id === ctx.args[0]);
      if (!msg) throw notFound(`message not found: ${ctx.args[0]}`);
      if (msg.status === 'pending') {
        msg.status = 'delivered';
        msg.deliveredAt = ctx.now();
      }
      return { id: msg.id, status: msg.status, deliveredAt: msg.deliveredAt };
    }),
  },
  expire: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const msg = s.messages.find((m) => m.id === ctx.args[0]);
      if (!msg) throw notFound(`message not found: ${ctx.args[0]}`);
      if (TERMINAL.has(msg.status)) throw movedOn(`message ${msg.id} is already ${msg.status}`);
      msg.status = 'expired';
      msg.expiredAt = ctx.now();
      return { id: msg.id, status: msg.status, expiredAt: msg.expiredAt };
    }),
  },
};
