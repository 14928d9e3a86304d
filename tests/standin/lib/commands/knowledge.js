// The knowledge stores: memories and ideas.
import { countBy, inContext, limited, mustFind, newestFirst } from './util.js';

const SCOPE_FLAGS = { '--scope': 'string', '--project': 'string', '--status': 'string' };

function scoped(rows, f) {
  return rows
    .filter((r) => !f.scope || r.scope === f.scope)
    .filter((r) => !f.project || r.projectId === f.project)
    .filter((r) => !f.status || r.status === f.status);
}

export const memoryCommands = {
  list: {
    flags: { ...SCOPE_FLAGS, '--brief': 'bool', '--limit': 'int', '--offset': 'int' },
    run: (ctx) => {
      const rows = scoped(inContext(ctx.state.memories, ctx), ctx.flags)
        .filter((m) => !m.deletedAt)
        .sort(newestFirst('createdAt'));
      return limited(rows.slice(ctx.flags.offset ?? 0), ctx.flags.limit);
    },
  },
  get: {
    args: [1, 1],
    run: (ctx) => mustFind(inContext(ctx.state.memories, ctx), ctx.args[0], 'memory'),
  },
  queue: {
    run: (ctx) => inContext(ctx.state.memories, ctx).filter((m) => m.status === 'pending' && !m.deletedAt),
  },
  stats: {
    run: (ctx) => {
      const rows = inContext(ctx.state.memories, ctx).filter((m) => !m.deletedAt);
      const byProject = [...countBy(rows.filter((m) => m.projectId), (m) => m.projectId)].map(([projectId, count]) => ({ projectId, count }));
      return {
        total: rows.length,
        byScope: { global: rows.filter((m) => m.scope === 'global').length, project: rows.filter((m) => m.scope === 'project').length },
        byProject,
        byStatus: Object.fromEntries(countBy(rows, (m) => m.status)),
        recallJudge: { runs24h: 0, ratedRuns24h: 0, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
      };
    },
  },
};

export const ideasCommands = {
  list: {
    flags: {
      '--scope': 'string', '--kind': 'string', '--project': 'string', '--status': 'string',
      '--has-files': 'bool', '--no-files': 'bool', '--origin': 'string', '--pinned': 'bool',
    },
    run: (ctx) => {
      const f = ctx.flags;
      return inContext(ctx.state.ideas, ctx)
        .filter((i) => !f.scope || i.scope === f.scope)
        .filter((i) => !f.kind || i.kind === f.kind)
        .filter((i) => !f.project || i.projectId === f.project)
        .filter((i) => !f.status || i.status === f.status)
        .filter((i) => !f['has-files'] || i.files.length > 0)
        .filter((i) => !f['no-files'] || i.files.length === 0)
        .filter((i) => !f.origin || i.originId === f.origin)
        .filter((i) => !f.pinned || i.pinned)
        .sort((a, b) => (b.impact ?? -1) - (a.impact ?? -1) || newestFirst('createdAt')(a, b));
    },
  },
};
