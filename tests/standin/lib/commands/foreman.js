// The foreman: the health report of the services and the lifecycle actions.
import { EXIT, notFound } from '../args.js';
import { reply } from '../reply.js';

function recomputeOverall(report) {
  const services = Object.values(report.services ?? {});
  report.overall = services.every((s) => s.available === false || s.green) ? 'green' : 'red';
}

function startAll(s, names) {
  const result = { started: [], alreadyGreen: [], failed: [], skipped: [], unavailable: [] };
  const now = new Date().toISOString();
  for (const name of names) {
    const svc = s.foreman.report.services[name];
    if (svc.available === false) result.unavailable.push({ name, reason: svc.detail });
    else if (svc.failsToStart) result.failed.push({ name, detail: svc.failsToStart });
    else if (svc.green) result.alreadyGreen.push(name);
    else {
      Object.assign(svc, { green: true, detail: 'healthy', startedAt: now });
      delete svc.state;
      result.started.push(name);
    }
  }
  recomputeOverall(s.foreman.report);
  return result;
}

function stopAll(s, names) {
  const result = { stopped: [], alreadyDown: [], failed: [] };
  for (const name of names) {
    const svc = s.foreman.report.services[name];
    if (svc.green) {
      Object.assign(svc, { green: false, detail: 'stopped' });
      delete svc.state;
      result.stopped.push(name);
    } else result.alreadyDown.push(name);
  }
  recomputeOverall(s.foreman.report);
  return result;
}

export const foremanCommands = {
  check: {
    run: (ctx) => {
      const report = { ...ctx.state.foreman.report, checkedAt: ctx.now() };
      const names = Object.keys(report.services ?? {});
      // Like the real foreman, a red stack exits non-zero but still reports.
      return reply({ report, code: report.overall === 'green' ? EXIT.OK : 1, lines: [`checked ${names.length} service(s)`] });
    },
  },
  up: {
    run: (ctx) => ctx.mutate((s) => startAll(s, Object.keys(s.foreman.report.services))),
  },
  down: {
    run: (ctx) => ctx.mutate((s) => stopAll(s, Object.keys(s.foreman.report.services))),
  },
  restart: {
    args: [0, 1],
    flags: { '--force': 'bool' },
    run: (ctx) => {
      const name = ctx.args[0];
      const services = ctx.state.foreman.report.services;
      if (name !== undefined && !Object.hasOwn(services, name)) throw notFound(`no service named ${name}`);
      return ctx.mutate((s) => {
        const report = s.foreman.report;
        if (report.supervisor?.running) {
          report.pendingRestarts ??= [];
          const service = name ?? 'all';
          const existing = report.pendingRestarts.find((p) => p.service === service);
          const intent = existing ?? {
            service,
            requestedAt: new Date().toISOString(),
            requestedBy: 'board',
            force: Boolean(ctx.flags.force),
            waiting: null,
          };
          if (!existing) report.pendingRestarts.push(intent);
          return { queued: true, alreadyQueued: Boolean(existing), intent, supervisor: { running: true } };
        }
        const affected = name ? [name] : Object.keys(report.services).filter((n) => report.services[n].available !== false);
        const down = stopAll(s, affected);
        const up = startAll(s, affected);
        return { affected, down, up, blocked: [] };
      });
    },
  },
  doctor: {
    flags: { '--json': 'bool' },
    run: (ctx) => {
      const doc = ctx.state.foreman.doctor;
      const code = doc.ok ? EXIT.OK : 1;
      if (ctx.flags.json) return reply({ report: doc, code });
      const text = doc.checks.map((c) => `${c.ok ? 'ok  ' : 'FAIL'} ${c.name}`).join('\n');
      return reply({ text: `${text}\n`, code });
    },
  },
  models: {
    run: (ctx) => ctx.state.foreman.models,
  },
};
