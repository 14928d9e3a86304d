// The knowledge stores: memories, library documents and ideas.
import { usageError } from '../args.js';
import { reply } from '../reply.js';
import { countBy, inContext, limited, mustFind, newId, newestFirst } from './util.js';

const SCOPE_FLAGS = { '--scope': 'string', '--project': 'string', '--status': 'string' };

function scoped(rows, f) {
  return rows
    .filter((r) => !f.scope || r.scope === f.scope)
    .filter((r) => !f.project || r.projectId === f.project)
    .filter((r) => !f.status || r.status === f.status);
}

const brief = (row) => {
  const { body, ...rest } = row;
  return rest;
};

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

export const libraryCommands = {
  list: {
    flags: { '--brief': 'bool', '--limit': 'int' },
    run: (ctx) => {
      const rows = inContext(ctx.state.library, ctx).sort(newestFirst('updatedAt'));
      return limited(ctx.flags.brief ? rows.map(brief) : rows, ctx.flags.limit);
    },
  },
  get: {
    args: [1, 1],
    run: (ctx) => mustFind(inContext(ctx.state.library, ctx), ctx.args[0], 'document'),
  },
  export: {
    args: [1, 1],
    run: (ctx) => {
      const doc = mustFind(inContext(ctx.state.library, ctx), ctx.args[0], 'document');
      return reply({ text: `# ${doc.title}\n\n${doc.body ?? ''}` });
    },
  },
};

const LIBRARY_CATEGORIES = ['rnd', 'decision', 'project-doc', 'note', 'rule'];
const LIBRARY_FORMATS = ['markdown', 'html'];

function receipt(doc) {
  return {
    stored: true, documentId: doc.id, title: doc.title, scope: doc.scope, category: doc.category, format: doc.format,
    projectId: doc.scope === 'project' ? doc.projectId : null, bodyBytes: Buffer.byteLength(doc.body ?? ''),
  };
}

function checkDoc(doc) {
  if (!LIBRARY_CATEGORIES.includes(doc.category)) throw usageError(`--category must be one of ${LIBRARY_CATEGORIES.join(', ')}`);
  if (!LIBRARY_FORMATS.includes(doc.format)) throw usageError(`--format must be one of ${LIBRARY_FORMATS.join(', ')}`);
  if (doc.scope === 'project' && !doc.projectId) throw usageError('a project document needs --project');
}

const tagsOf = (text) => text.split(',').map((t) => t.trim()).filter(Boolean);

Object.assign(libraryCommands, {
  add: {
    flags: { '--title': 'string', '--category': 'string', '--format': 'string', '--scope': 'string', '--project': 'string', '--tags': 'string', '--body-file': 'string' },
    run: (ctx) => {
      const f = ctx.flags;
      if (!f.title) throw usageError('add needs --title');
      const now = ctx.now();
      const doc = {
        id: newId(), title: f.title, category: f.category ?? 'note', format: f.format ?? 'markdown', scope: f.scope ?? 'global',
        projectId: f.scope === 'project' ? (f.project ?? null) : null, tags: f.tags === undefined ? [] : tagsOf(f.tags),
        body: f['body-file'] === undefined ? '' : ctx.readInput(f['body-file']), sourcePath: null, createdAt: now, updatedAt: now, contextId: ctx.contextId,
      };
      checkDoc(doc);
      ctx.mutate((s) => {
        s.library.push(doc);
      });
      return receipt(doc);
    },
  },
  update: {
    args: [1, 1],
    flags: { '--title': 'string', '--category': 'string', '--tags': 'string', '--body-file': 'string' },
    run: (ctx) => {
      const f = ctx.flags;
      const body = f['body-file'] === undefined ? undefined : ctx.readInput(f['body-file']);
      return ctx.mutate((s) => {
        const doc = mustFind(inContext(s.library, ctx), ctx.args[0], 'document');
        if (f.title !== undefined) doc.title = f.title;
        if (f.category !== undefined) doc.category = f.category;
        if (f.tags !== undefined) doc.tags = tagsOf(f.tags);
        if (body !== undefined) doc.body = body;
        checkDoc(doc);
        doc.updatedAt = new Date().toISOString();
        return receipt(doc);
      });
    },
  },
  remove: {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      mustFind(inContext(s.library, ctx), ctx.args[0], 'document');
      s.library = s.library.filter((d) => d.id !== ctx.args[0]);
      return { removed: ctx.args[0] };
    }),
  },
});
