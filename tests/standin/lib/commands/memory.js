// The memory store: lists, the review queue, the judge, conflicts and the operator's actions.
import { failure, usageError } from '../args.js';
import { reply } from '../reply.js';
import { countBy, inContext, limited, mustFind, newId, newestFirst } from './util.js';

const SCOPE_FLAGS = { '--scope': 'string', '--project': 'string', '--status': 'string' };
const SIGNALS = [0, 0.5, 1];
const SOURCE_TYPES = ['learning', 'review_summary', 'task_summary', 'plan_chunk', 'note', 'dispute', 'operator', 'worker'];

function scoped(rows, f) {
  return rows
    .filter((r) => !f.scope || r.scope === f.scope)
    .filter((r) => !f.project || r.projectId === f.project)
    .filter((r) => !f.status || r.status === f.status);
}

const live = (rows) => rows.filter((m) => !m.deletedAt);

const personalOf = (state) => (state.contexts ?? []).find((c) => c.personal)?.tenantId ?? null;

// Changes one memory of the read's context under the lock and prints it.
function change(ctx, edit) {
  return ctx.mutate((s) => {
    const m = mustFind(live(inContext(s.memories, ctx)), ctx.args[0], 'memory');
    edit(m, s);
    return m;
  });
}

function judgeVerdict(m) {
  return m.sourceType === 'dispute' ? 'rejected' : 'approved';
}

export const memoryCommands = {
  list: {
    flags: { ...SCOPE_FLAGS, '--brief': 'bool', '--limit': 'int', '--offset': 'int' },
    run: (ctx) => {
      const rows = live(scoped(inContext(ctx.state.memories, ctx), ctx.flags)).sort(newestFirst('createdAt'));
      return limited(rows.slice(ctx.flags.offset ?? 0), ctx.flags.limit);
    },
  },
  get: {
    args: [1, 1],
    run: (ctx) => mustFind(inContext(ctx.state.memories, ctx), ctx.args[0], 'memory'),
  },
  queue: {
    run: (ctx) => live(inContext(ctx.state.memories, ctx)).filter((m) => m.status === 'pending').sort(newestFirst('createdAt')),
  },
  stats: {
    run: (ctx) => {
      const rows = live(inContext(ctx.state.memories, ctx));
      const byProject = [...countBy(rows.filter((m) => m.projectId), (m) => m.projectId)].map(([projectId, count]) => ({ projectId, count }));
      return {
        total: rows.length,
        byScope: { global: rows.filter((m) => m.scope === 'global').length, project: rows.filter((m) => m.scope === 'project').length },
        byProject,
        byStatus: Object.fromEntries(countBy(rows, (m) => m.status)),
        recallJudge: ctx.state.memoryJudge ?? { runs24h: 0, ratedRuns24h: 0, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
      };
    },
  },
  recall: {
    flags: { '--query': 'string', '--scope': 'string', '--project': 'string', '--k': 'int' },
    run: (ctx) => {
      const words = (ctx.flags.query ?? '').toLowerCase().split(/\s+/).filter(Boolean);
      if (words.length === 0) throw usageError('recall needs --query');
      const hits = live(scoped(inContext(ctx.state.memories, ctx), { scope: ctx.flags.scope, project: ctx.flags.project }))
        .map((m) => ({ ...m, score: words.filter((w) => m.content.toLowerCase().includes(w)).length / words.length }))
        .filter((m) => m.score > 0)
        .sort((a, b) => b.score - a.score);
      return limited(hits, ctx.flags.k ?? 10);
    },
  },
  approve: {
    args: [1, 1],
    run: (ctx) => change(ctx, (m) => {
      if (m.status !== 'pending') throw failure(`memory ${m.id} is not pending`);
      m.status = 'approved';
    }),
  },
  reject: {
    args: [1, 1],
    run: (ctx) => change(ctx, (m) => {
      if (m.status !== 'pending') throw failure(`memory ${m.id} is not pending`);
      m.status = 'rejected';
      // A memory routed here from another context is dropped, not kept as rejected.
      if (m.origin) m.deletedAt = ctx.now();
    }),
  },
  forget: {
    args: [1, 1],
    run: (ctx) => change(ctx, (m) => {
      m.deletedAt = ctx.now();
    }),
  },
  pin: { args: [1, 1], run: (ctx) => change(ctx, (m) => { m.decayExempt = true; }) },
  unpin: { args: [1, 1], run: (ctx) => change(ctx, (m) => { m.decayExempt = false; }) },
  rate: {
    args: [1, 1],
    flags: { '--signal': 'number' },
    run: (ctx) => {
      if (!SIGNALS.includes(ctx.flags.signal)) throw usageError('--signal must be 0, 0.5 or 1');
      return change(ctx, (m) => {
        m.outcomeCount = (m.outcomeCount ?? 0) + 1;
      });
    },
  },
  remember: {
    flags: {
      '--content': 'string', '--source-type': 'string', '--scope': 'string', '--project': 'string',
      '--importance': 'number', '--tags': 'list', '--decay-exempt': 'bool',
    },
    run: (ctx) => {
      const f = ctx.flags;
      const content = (f.content ?? '').trim();
      if (!content) throw usageError('remember needs --content');
      const sourceType = f['source-type'] ?? 'note';
      if (!SOURCE_TYPES.includes(sourceType)) throw usageError(`--source-type must be one of ${SOURCE_TYPES.join(', ')}`);
      const scope = f.scope ?? 'global';
      if (scope !== 'global' && scope !== 'project') throw usageError('--scope must be global or project');
      if (scope === 'project' && !f.project) throw usageError('a project memory needs --project');
      if (f.importance !== undefined && (f.importance < 0 || f.importance > 1)) throw usageError('--importance must be between 0 and 1');
      return ctx.mutate((s) => {
        if (live(inContext(s.memories, ctx)).some((m) => m.content === content)) return { stored: false, reason: 'a memory with this content exists' };
        const personal = personalOf(s);
        const here = ctx.contextId;
        // Global memories written from a shared context wait in the personal review queue.
        const rerouted = scope === 'global' && personal !== null && here !== personal;
        const context = (s.contexts ?? []).find((c) => c.tenantId === here);
        const memory = {
          id: newId(), content, sourceType, status: scope === 'project' ? 'approved' : 'pending', scope,
          projectId: scope === 'project' ? f.project : null, tags: f.tags ?? [], importance: f.importance ?? 0.5,
          decayExempt: Boolean(f['decay-exempt']), outcomeCount: 0, stale: null, deletedAt: null, createdAt: ctx.now(),
          contextId: rerouted ? personal : here,
          ...(rerouted ? { origin: { contextId: here, name: context?.tenantName ?? null } } : {}),
        };
        s.memories.push(memory);
        return { stored: true, memory };
      });
    },
  },
  rejudge: {
    flags: { '--dry-run': 'bool' },
    run: (ctx) => {
      const dryRun = Boolean(ctx.flags['dry-run']);
      const counts = ctx.mutate((s) => {
        const pending = live(inContext(s.memories, ctx)).filter((m) => m.status === 'pending' && !m.origin);
        const verdicts = pending.map(judgeVerdict);
        if (!dryRun) pending.forEach((m, i) => { m.status = verdicts[i]; });
        return {
          scanned: pending.length,
          approved: verdicts.filter((v) => v === 'approved').length,
          rejected: verdicts.filter((v) => v === 'rejected').length,
        };
      });
      const none = { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 };
      return reply({ report: { dryRun, ...counts, stillPending: 0, failed: 0, conflicts: none }, lines: [`rejudge: scanned ${counts.scanned}`] });
    },
  },
  conflicts: {
    flags: { '--open': 'bool' },
    run: (ctx) => {
      const content = (id) => {
        const m = ctx.state.memories.find((x) => x.id === id);
        return { id, content: m?.content ?? '' };
      };
      return inContext(ctx.state.memoryConflicts ?? [], ctx)
        .filter((c) => !ctx.flags.open || c.status === 'open')
        .map(({ memoryId, priorId, contextId, messageId, ...c }) => ({ ...c, memory: content(memoryId), prior: content(priorId) }));
    },
  },
  'resolve-conflict': {
    args: [1, 1],
    flags: { '--keep': 'string' },
    run: (ctx) => {
      const keep = ctx.flags.keep;
      if (!['new', 'old', 'both'].includes(keep)) throw usageError('--keep must be new, old or both');
      return ctx.mutate((s) => {
        const conflict = mustFind(inContext(s.memoryConflicts ?? [], ctx), ctx.args[0], 'conflict');
        if (conflict.status !== 'open') throw failure(`conflict ${conflict.id} is already resolved`);
        conflict.status = 'resolved';
        const byId = (id) => s.memories.find((m) => m.id === id) ?? {};
        const memory = byId(conflict.memoryId);
        const prior = byId(conflict.priorId);
        if (keep === 'new' && prior.id) prior.deletedAt = ctx.now();
        if (keep === 'old' && memory.id) memory.deletedAt = ctx.now();
        return { id: conflict.id, resolution: keep, messaging: conflict.messageId ? 'acknowledged' : 'none', memory, prior };
      });
    },
  },
};
