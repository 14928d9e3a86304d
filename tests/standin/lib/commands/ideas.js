// The ideas backlog: list, add, update, the one-idea actions, triage, the
// verification sweep and the two grouping reports. Reads and writes keep to
// the context named by --context or ORLIM_CONTEXT.
import { randomUUID } from 'node:crypto';
import { usageError } from '../args.js';
import { reply } from '../reply.js';
import { inContext, mustFind, newId, newestFirst } from './util.js';

const KINDS = ['feature', 'process', 'rule-gap'];
const GROUP_FLAGS = { '--scope': 'string', '--kind': 'string', '--project': 'string', '--status': 'string' };
const UNATTRIBUTED = '(unattributed)';

function grouped(rows, f) {
  return rows
    .filter((i) => !f.scope || i.scope === f.scope)
    .filter((i) => !f.kind || i.kind === f.kind)
    .filter((i) => !f.project || i.projectId === f.project)
    .filter((i) => !f.status || i.status === f.status);
}

// Every command that names one idea: 67 when it is not in the context.
function onIdea(change) {
  return {
    args: [1, 1],
    flags: { '--task': 'string' },
    run: (ctx) => ctx.mutate((s) => {
      const idea = mustFind(inContext(s.ideas, ctx), ctx.args[0], 'idea');
      change(idea, ctx);
      return { id: idea.id, status: idea.status, pinned: idea.pinned };
    }),
  };
}

function score(name, value) {
  if (value < 0 || value > 1) throw usageError(`--${name} must be in [0, 1]`);
  return value;
}

const ownerOf = (idea) => (idea.files?.length ? idea.files[0].split('/').slice(0, 2).join('/') : UNATTRIBUTED);
const row = (idea) => ({ ...idea, owner: ownerOf(idea) });

export const ideasCommands = {
  list: {
    flags: {
      ...GROUP_FLAGS, '--has-files': 'bool', '--no-files': 'bool', '--origin': 'string', '--pinned': 'bool',
    },
    run: (ctx) => {
      const f = ctx.flags;
      return grouped(inContext(ctx.state.ideas, ctx), f)
        .filter((i) => !f['has-files'] || i.files.length > 0)
        .filter((i) => !f['no-files'] || i.files.length === 0)
        .filter((i) => !f.origin || i.originId === f.origin)
        .filter((i) => !f.pinned || i.pinned)
        .sort((a, b) => (b.impact ?? -1) - (a.impact ?? -1) || newestFirst('createdAt')(a, b));
    },
  },
  add: {
    flags: {
      '--prompt': 'string', '--kind': 'string', '--files': 'list', '--scope': 'string', '--project': 'string',
      '--impact': 'number', '--effort': 'number',
    },
    run: (ctx) => {
      const f = ctx.flags;
      if (!f.prompt?.trim()) throw usageError('add needs --prompt');
      if (!KINDS.includes(f.kind)) throw usageError(`--kind must be one of ${KINDS.join(', ')}`);
      const scope = f.scope ?? 'global';
      if (scope === 'project' && !f.project) throw usageError('a project idea needs --project');
      const idea = {
        id: newId(), prompt: f.prompt, kind: f.kind, scope, projectId: scope === 'project' ? f.project : null, contextId: ctx.contextId,
        files: f.files ?? [], impact: f.impact ?? null, effort: f.effort === undefined ? null : score('effort', f.effort),
        impactSource: f.impact === undefined ? null : 'operator', effortSource: f.effort === undefined ? null : 'operator',
        status: 'open', mergedInto: null, pinned: false, createdAt: ctx.now(), occurrences: 1, triageState: null,
        triageNote: null, cullNote: null, originId: null, originKind: null, origin: null,
      };
      idea.owner = ownerOf(idea);
      ctx.mutate((s) => {
        s.ideas.push(idea);
      });
      return reply({ report: { id: idea.id, created: true }, lines: [`filed idea ${idea.id}`] });
    },
  },
  update: {
    args: [1, 1],
    flags: { '--prompt': 'string', '--impact': 'number', '--effort': 'number', '--clear-impact': 'bool', '--clear-effort': 'bool' },
    run: (ctx) => ctx.mutate((s) => {
      const f = ctx.flags;
      const idea = mustFind(inContext(s.ideas, ctx), ctx.args[0], 'idea');
      if (f.prompt !== undefined) idea.prompt = f.prompt;
      for (const axis of ['impact', 'effort']) {
        if (f[`clear-${axis}`]) Object.assign(idea, { [axis]: null, [`${axis}Source`]: null });
        else if (f[axis] !== undefined) Object.assign(idea, { [axis]: score(axis, f[axis]), [`${axis}Source`]: 'operator' });
      }
      return { id: idea.id, updated: true };
    }),
  },
  dismiss: onIdea((idea) => { idea.status = 'dismissed'; }),
  promote: onIdea((idea, ctx) => {
    idea.status = 'promoted';
    if (ctx.flags.task) idea.originId ??= ctx.flags.task;
  }),
  pin: onIdea((idea) => { idea.pinned = true; }),
  unpin: onIdea((idea) => { idea.pinned = false; }),
  triage: {
    flags: { '--dry-run': 'bool' },
    run: (ctx) => {
      const dryRun = Boolean(ctx.flags['dry-run']);
      const open = inContext(ctx.state.ideas, ctx).filter((i) => i.status === 'open');
      const flagged = open.filter((i) => i.triageState === 'resolution-proposed').length;
      const axis = { unavailable: 0, dropped: 0, firstError: null };
      return {
        dryRun, llmAvailable: true, scanned: open.length, partitions: open.length ? 1 : 0, clusters: 0, distinct: open.length,
        unavailable: 0, flagged, impactsFilled: 0, impactsAsked: 0, triagedStamped: dryRun ? 0 : open.length, threshold: 0.86,
        merges: { proposed: 0, applied: 0, skipped: 0, failed: 0 }, axes: { impact: axis, effort: { ...axis } },
        proposedMerges: [], flags: [], firstError: null,
      };
    },
  },
  'verify-sweep': {
    flags: { '--ids': 'list', '--max-ideas': 'int', '--max-runs': 'int', '--dry-run': 'bool' },
    run: (ctx) => {
      const f = ctx.flags;
      const ids = f.ids ?? [];
      const known = new Map(inContext(ctx.state.ideas, ctx).map((i) => [i.id, i]));
      const dropped = [];
      const scopes = new Map();
      for (const id of ids.slice(0, f['max-ideas'] ?? ids.length)) {
        const idea = known.get(id);
        if (!idea) dropped.push({ ideaId: id, reason: 'not found' });
        else if (idea.status !== 'open') dropped.push({ ideaId: id, reason: 'not open' });
        else {
          const key = idea.projectId ?? null;
          scopes.set(key, [...(scopes.get(key) ?? []), id]);
        }
      }
      const targets = [...scopes].slice(0, f['max-runs'] ?? 4);
      const report = {
        dryRun: Boolean(f['dry-run']), requested: ids.length, targets: targets.length, maxRuns: f['max-runs'] ?? 4,
        maxIdeas: f['max-ideas'] ?? 25, firstError: null, started: [], skipped: [], dropped,
      };
      if (report.dryRun) {
        report.skipped = targets.map(([, group]) => ({ ideas: group.length, reason: 'dry run' }));
        return report;
      }
      const now = ctx.now();
      ctx.mutate((s) => {
        for (const [projectId, group] of targets) {
          const id = randomUUID();
          s.sequences.runs.push({
            id, sequenceName: 'ideas-verify', sequenceVersion: 1, title: `Verify ${group.length} idea(s)`, description: null,
            outcomeSummary: null, outcomeDetail: null, projectId, contextId: ctx.contextId, status: 'running', currentStep: 'select_targets',
            createdAt: now, updatedAt: now, startedAt: now, finishedAt: null, archivedAt: null, dependsOn: [], error: null,
            input: { ideaIds: group }, costUsd: null, warnings: [],
            steps: [{ id: randomUUID(), stepName: 'select_targets', attempt: 1, kind: 'transform', status: 'running', startedAt: now, finishedAt: null, input: null, output: null, error: null, dispatchJobId: null }],
          });
          report.started.push({ ideas: group.length, runId: id });
        }
      });
      return report;
    },
  },
  subsystems: {
    flags: GROUP_FLAGS,
    run: (ctx) => {
      const rows = grouped(inContext(ctx.state.ideas, ctx), { status: 'open', ...ctx.flags }).map(row);
      const owners = new Map();
      for (const idea of rows) owners.set(idea.owner, [...(owners.get(idea.owner) ?? []), idea]);
      const subsystems = [...owners]
        .map(([owner, ideas]) => {
          const byDrift = { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 0 };
          for (const i of ideas) byDrift[owner === UNATTRIBUTED ? 'unattributed' : 'standing'] += 1;
          return { owner, total: ideas.length, byDrift, ideaIds: ideas.map((i) => i.id) };
        })
        .sort((a, b) => b.total - a.total || a.owner.localeCompare(b.owner));
      return {
        generatedAt: ctx.now(), total: rows.length, churn: { rootsResolved: ctx.state.projects.length, rootsFailed: 0, firstError: null },
        subsystems, ideas: rows.map((i) => ({ ...i, driftState: i.owner === UNATTRIBUTED ? 'unattributed' : 'standing' })),
      };
    },
  },
  categories: {
    flags: GROUP_FLAGS,
    run: (ctx) => {
      const rows = grouped(inContext(ctx.state.ideas, ctx), { status: 'open', ...ctx.flags }).map(row);
      const categories = KINDS.map((kind) => {
        const ideas = rows.filter((i) => i.kind === kind);
        const owners = new Map();
        for (const i of ideas) owners.set(i.owner, (owners.get(i.owner) ?? 0) + 1);
        return {
          pseudo: false, slug: kind, name: kind, description: `Ideas of the kind ${kind}.`, size: ideas.length,
          ideaIds: ideas.map((i) => i.id), owners: [...owners].map(([owner, count]) => ({ owner, count })),
        };
      }).filter((c) => c.size > 0);
      return {
        generatedAt: ctx.now(), total: rows.length, classified: rows.length,
        staleness: { stale: false, unclassified: 0, unruled: 0, share: 0, threshold: 0.2 }, categories, ideas: rows,
      };
    },
  },
};
