// The main program: version, contexts, supervisor and update checks.
import { EXIT, failure } from '../args.js';
import { reply } from '../reply.js';

export const orlimCommands = {
  version: {
    flags: { '--json': 'bool' },
    run: (ctx) => {
      const v = ctx.state.orlim;
      if (ctx.flags.json) return v;
      return reply({ text: `orlim ${v.product} (contract ${v.contract})\n` });
    },
  },
  'context list': {
    flags: { '--json': 'bool' },
    run: (ctx) => {
      const entries = ctx.state.contexts ?? [];
      if (ctx.flags.json) return reply({ report: entries, lines: [`${entries.length} context(s)`] });
      const text = entries
        .map((c) => `${c.default ? '*' : ' '} ${c.tenantId}  ${c.personal ? 'Personal' : (c.tenantName ?? '(unnamed)')}${c.role ? `  ${c.role}` : ''}`)
        .join('\n');
      return reply({ text: `${text}\n` });
    },
  },
  'supervisor status': {
    run: (ctx) => ({ ...ctx.state.supervisor, running: Boolean(ctx.state.foreman.report.supervisor?.running) }),
  },
  'supervisor start': { run: (ctx) => setSupervisor(ctx, true, 'supervisor started') },
  'supervisor stop': { run: (ctx) => setSupervisor(ctx, false, 'supervisor stopped') },
  'supervisor restart': {
    run: (ctx) => {
      if (ctx.state.supervisor.restartByHand) {
        throw failure('the supervisor cannot restart itself here; stop it, wait for it to unload, then start it');
      }
      return setSupervisor(ctx, true, 'supervisor restarted');
    },
  },
  update: {
    flags: { '--quiescence': 'bool', '--json': 'bool', '--force': 'bool' },
    run: (ctx) => {
      const q = ctx.state.quiescence ?? { quiet: true, blockers: [] };
      const code = q.quiet ? EXIT.OK : EXIT.MOVED_ON;
      if (ctx.flags.quiescence) return reply({ report: q, code });
      if (!q.quiet && !ctx.flags.force) {
        return reply({ report: q, code, stderr: ['update refused: work is in flight (use --force to interrupt it)'] });
      }
      return { updated: true, product: ctx.state.orlim.product };
    },
  },
};

function setSupervisor(ctx, running, line) {
  const sup = ctx.mutate((s) => {
    s.supervisor.loaded = running;
    s.foreman.report.supervisor = { ...(s.foreman.report.supervisor ?? {}), running };
    if (running) {
      s.foreman.report.supervisor.pid = 4242;
      s.foreman.report.supervisor.startedAt = new Date().toISOString();
    }
    return s.supervisor;
  });
  return reply({ text: `${line} (${sup.label})\n` });
}
