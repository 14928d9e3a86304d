// Sequences: definitions, runs, human gates and run control.
import { failure, movedOn, notFound, usageError } from '../args.js';
import { reply } from '../reply.js';
import { limited, newId, newestFirst } from './util.js';

const TERMINAL_RUN = new Set(['succeeded', 'failed', 'cancelled']);

function findDefinition(state, name, project) {
  const definitions = state.sequences.definitions.filter((s) => s.name === name);
  if (project) {
    const own = definitions.find((s) => s.origin?.kind === 'project' && (s.origin.projectId === project || s.origin.projectSlug === project));
    if (own) return own;
  }
  return definitions.find((s) => s.origin?.kind !== 'project') ?? definitions[0] ?? null;
}

function mustRun(state, id, message = `run not found: ${id}`) {
  const run = state.sequences.runs.find((r) => r.id === id);
  if (!run) throw notFound(message);
  return run;
}

function runFilter(ctx) {
  const f = ctx.flags;
  const projects = f.project?.map((p) => (p === 'none' ? null : p));
  return ctx.state.sequences.runs
    .filter((r) => !f.sequence || r.sequenceName === f.sequence)
    .filter((r) => !f.status || f.status.includes(r.status))
    .filter((r) => !projects || projects.includes(r.projectId ?? null))
    .filter((r) => f.archived !== 'exclude' || !r.archivedAt)
    .filter((r) => f.archived !== 'only' || r.archivedAt)
    .filter((r) => !ctx.flags.context || r.contextId === ctx.flags.context)
    .sort(newestFirst('createdAt'));
}

const RUN_FILTER_FLAGS = { '--sequence': 'string', '--status': 'list', '--project': 'list', '--archived': 'string' };

function awaitingGate(run) {
  return [...(run.steps ?? [])].reverse().find((s) => s.status === 'awaiting-human') ?? null;
}

// Follows the first route out of a finished step; a route to nowhere ends the run.
function advanceAfter(state, run, step, now) {
  const def = findDefinition(state, run.sequenceName, run.projectId);
  const stepDef = def?.steps?.find((s) => s.name === step.stepName);
  const next = stepDef?.routes?.[0]?.to ?? null;
  run.updatedAt = now;
  if (next === null) {
    run.status = 'succeeded';
    run.currentStep = null;
    run.finishedAt = now;
    return;
  }
  const nextDef = def.steps.find((s) => s.name === next);
  run.status = 'running';
  run.currentStep = next;
  run.steps.push({
    id: newId(),
    stepName: next,
    attempt: 1 + run.steps.filter((s) => s.stepName === next).length,
    kind: nextDef?.kind ?? 'worker',
    status: nextDef?.kind === 'human' ? 'awaiting-human' : 'pending',
    startedAt: now,
    finishedAt: null,
    input: null,
    output: null,
    error: null,
    dispatchJobId: null,
  });
  if (nextDef?.kind === 'human') run.status = 'paused';
}

function gateReport(run, stepRun) {
  return { runId: run.id, stepRunId: stepRun?.id ?? '', stepName: stepRun?.stepName ?? run.currentStep ?? '' };
}


export const sequenceCommands = {
  list: {
    flags: { '--project': 'string', '--all-projects': 'bool', '--include-system': 'bool' },
    run: (ctx) => {
      const f = ctx.flags;
      const definitions = ctx.state.sequences.definitions
        .filter((s) => f['include-system'] || s.owner !== 'system')
        .filter((s) => {
          if (s.origin?.kind !== 'project' || f['all-projects']) return true;
          return f.project !== undefined && (s.origin.projectId === f.project || s.origin.projectSlug === f.project);
        });
      const shadowed = ctx.state.sequences.shadowedBuiltins ?? [];
      return reply({
        report: definitions,
        stderr: shadowed.map((name) => `shadowed built-in '${name}': a global definition of the same name takes its place`),
      });
    },
  },
  describe: {
    args: [1, 1],
    flags: { '--project': 'string', '--run': 'string' },
    run: (ctx) => {
      const name = ctx.args[0];
      if (ctx.flags.run !== undefined) {
        const run = mustRun(ctx.state, ctx.flags.run);
        if (run.pinnedDefinition) return run.pinnedDefinition;
        const def = findDefinition(ctx.state, run.sequenceName, run.projectId);
        if (!def || def.name !== name) throw notFound(`sequence not found: ${name}`);
        return def;
      }
      const def = findDefinition(ctx.state, name, ctx.flags.project);
      if (!def) throw notFound(`sequence not found: ${name}`);
      return def;
    },
  },
  run: {
    args: [1, 1],
    flags: { '--input': 'json', '--project': 'string', '--working-dir': 'string', '--title': 'string' },
    run: (ctx) => {
      const name = ctx.args[0];
      if (ctx.flags.project !== undefined && ctx.flags['working-dir'] !== undefined) {
        throw usageError('give --project or --working-dir, not both');
      }
      const def = findDefinition(ctx.state, name, ctx.flags.project);
      if (!def) throw notFound(`sequence not found: ${name}`);
      const project = ctx.flags.project === undefined ? null
        : ctx.state.projects.find((p) => p.id === ctx.flags.project || p.slug === ctx.flags.project);
      if (ctx.flags.project !== undefined && !project) throw notFound(`project not found: ${ctx.flags.project}`);
      const now = ctx.now();
      const run = {
        id: newId(),
        sequenceName: def.name,
        sequenceVersion: def.version,
        title: ctx.flags.title ?? null,
        description: null,
        outcomeSummary: null,
        outcomeDetail: null,
        projectId: project?.id ?? null,
        contextId: ctx.contextId,
        workingDir: ctx.flags['working-dir'] ?? null,
        status: 'queued',
        currentStep: def.entry,
        createdAt: now,
        updatedAt: now,
        startedAt: null,
        finishedAt: null,
        archivedAt: null,
        dependsOn: [],
        error: null,
        input: ctx.flags.input ?? {},
        costUsd: null,
        warnings: [],
        steps: [],
      };
      ctx.mutate((s) => {
        s.sequences.runs.push(run);
      });
      return reply({ report: { id: run.id, warnings: [] }, lines: [`started run ${run.id} of ${def.name}`] });
    },
  },
  runs: {
    flags: { ...RUN_FILTER_FLAGS, '--limit': 'int', '--summary': 'bool' },
    run: (ctx) => {
      const runs = runFilter(ctx);
      if (!ctx.flags.summary) return limited(runs, ctx.flags.limit);
      const counts = new Map();
      for (const r of runs) counts.set(r.projectId ?? null, (counts.get(r.projectId ?? null) ?? 0) + 1);
      return { total: runs.length, projects: [...counts].map(([projectId, count]) => ({ projectId, count })) };
    },
  },
  status: {
    args: [1, 1],
    run: (ctx) => mustRun(ctx.state, ctx.args[0]),
  },
  history: {
    flags: { '--since': 'string', '--project': 'string' },
    run: (ctx) => {
      const from = Date.parse(ctx.flags.since ?? '');
      if (Number.isNaN(from)) throw failure('history needs --since <ISO time>');
      const runs = ctx.state.sequences.runs
        .filter((r) => TERMINAL_RUN.has(r.status) && r.finishedAt && Date.parse(r.finishedAt) >= from)
        .filter((r) => !ctx.flags.project || r.projectId === ctx.flags.project);
      let runsWithRepeats = 0;
      let extraExecutions = 0;
      for (const r of runs) {
        const extra = (r.steps ?? []).filter((s) => s.attempt > 1).length;
        if (extra > 0) runsWithRepeats += 1;
        extraExecutions += extra;
      }
      return { window: { since: new Date(from).toISOString(), until: ctx.now() }, terminalRuns: runs.length, runsWithRepeats, extraExecutions };
    },
  },
  ack: {
    args: [1, 1],
    flags: { '--data': 'json', '--note': 'string', '--step-run': 'string' },
    run: (ctx) => {
      if (ctx.flags.data === undefined) throw usageError('ack needs --data <json>');
      return ctx.mutate((s) => {
        const run = mustRun(s, ctx.args[0]);
        const gate = awaitingGate(run);
        const named = ctx.flags['step-run'];
        if (!gate || (named !== undefined && gate.id !== named)) {
          throw movedOn(`run ${run.id} is not waiting at ${named ? `step run ${named}` : 'a gate'}`);
        }
        const now = new Date().toISOString();
        Object.assign(gate, { status: 'succeeded', finishedAt: now, output: ctx.flags.data, ackedBy: { kind: 'operator' } });
        if (ctx.flags.note) gate.note = ctx.flags.note;
        advanceAfter(s, run, gate, now);
        return { acknowledged: true, runId: run.id, stepRunId: gate.id };
      });
    },
  },
  'gate-form': {
    args: [1, 1],
    flags: { '--values': 'json' },
    run: (ctx) => {
      const run = mustRun(ctx.state, ctx.args[0]);
      const gate = awaitingGate(run);
      if (!gate) throw movedOn(`run ${run.id} is not waiting at a gate`);
      const form = ctx.state.sequences.gateForms?.[run.id] ?? null;
      let preview = null;
      if (form && (ctx.flags.values !== undefined || form.initialPreview)) {
        const defaults = Object.fromEntries(form.fields.filter((f) => f.default !== undefined).map((f) => [f.key, f.default]));
        const values = ctx.flags.values ?? defaults;
        preview = { ok: true, fields: form.fields.map((f) => ({ field: f.key, label: f.label, value: values[f.key] ?? null })) };
      }
      return { ...gateReport(run, gate), form, preview };
    },
  },
  'gate-brief': {
    args: [1, 1],
    run: (ctx) => {
      const run = mustRun(ctx.state, ctx.args[0]);
      const gate = awaitingGate(run);
      if (!gate) throw movedOn(`run ${run.id} is not waiting at a gate`);
      return { ...gateReport(run, gate), brief: ctx.state.sequences.gateBriefs?.[run.id] ?? null };
    },
  },
  cancel: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const run = s.sequences.runs.find((r) => r.id === ctx.args[0]);
      if (!run || TERMINAL_RUN.has(run.status)) throw notFound(`run not found or already terminal: ${ctx.args[0]}`);
      const now = new Date().toISOString();
      for (const step of run.steps) {
        if (!['succeeded', 'failed', 'cancelled', 'superseded'].includes(step.status)) Object.assign(step, { status: 'cancelled', finishedAt: now });
      }
      Object.assign(run, { status: 'cancelled', finishedAt: now, updatedAt: now });
      return { id: run.id, status: run.status };
    }),
  },
  retry: {
    args: [1, 1],
    flags: { '--force': 'bool' },
    run: (ctx) => ctx.mutate((s) => {
      const run = mustRun(s, ctx.args[0]);
      if (!ctx.flags.force && !['failed', 'cancelled'].includes(run.status)) {
        throw failure(`run ${run.id} is ${run.status}; only failed or cancelled runs are retried (use --force)`);
      }
      const now = new Date().toISOString();
      Object.assign(run, { status: 'running', finishedAt: null, error: null, updatedAt: now });
      return { id: run.id, status: run.status };
    }),
  },
  resume: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const run = s.sequences.runs.find((r) => r.id === ctx.args[0]);
      if (!run || run.status !== 'paused') throw notFound(`run not found or not paused: ${ctx.args[0]}`);
      Object.assign(run, { status: 'running', updatedAt: new Date().toISOString() });
      return { id: run.id, status: run.status };
    }),
  },
  update: {
    args: [1, 1],
    flags: { '--title': 'string', '--description': 'string', '--re-pin': 'bool', '--force': 'bool' },
    run: (ctx) => ctx.mutate((s) => {
      const run = mustRun(s, ctx.args[0]);
      if (ctx.flags['re-pin']) {
        if (!ctx.flags.force && !TERMINAL_RUN.has(run.status) && run.status !== 'paused') {
          throw failure(`run ${run.id} is ${run.status}; re-pin a paused run or use --force`);
        }
        const def = findDefinition(s, run.sequenceName, run.projectId);
        if (!def) throw notFound(`sequence not found: ${run.sequenceName}`);
        run.sequenceVersion = def.version;
        delete run.pinnedDefinition;
        return { rePinned: true, sequencePath: def.origin?.path ?? `builtin:${def.name}`, inputRewritten: false };
      }
      if (ctx.flags.title !== undefined) run.title = ctx.flags.title;
      if (ctx.flags.description !== undefined) run.description = ctx.flags.description;
      run.updatedAt = new Date().toISOString();
      return { id: run.id, title: run.title, description: run.description };
    }),
  },
  archive: {
    args: [0, Infinity],
    run: (ctx) => {
      const result = ctx.mutate((s) => {
        const r = { archived: 0, alreadyArchived: 0, notFound: 0, notTerminal: [] };
        const now = new Date().toISOString();
        for (const id of ctx.args) {
          const run = s.sequences.runs.find((x) => x.id === id);
          if (!run) r.notFound += 1;
          else if (run.archivedAt) r.alreadyArchived += 1;
          else if (!TERMINAL_RUN.has(run.status)) r.notTerminal.push({ id, status: run.status });
          else {
            run.archivedAt = now;
            r.archived += 1;
          }
        }
        return r;
      });
      return reply({ report: result, code: result.notTerminal.length ? 68 : 0 });
    },
  },
  unarchive: {
    args: [0, Infinity],
    run: (ctx) => ctx.mutate((s) => {
      const r = { unarchived: 0, notArchived: 0, notFound: 0 };
      for (const id of ctx.args) {
        const run = s.sequences.runs.find((x) => x.id === id);
        if (!run) r.notFound += 1;
        else if (!run.archivedAt) r.notArchived += 1;
        else {
          run.archivedAt = null;
          r.unarchived += 1;
        }
      }
      return r;
    }),
  },
};
