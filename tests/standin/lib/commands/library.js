// The library program: reference documents, searched, exported, imported and stored.
import fs from 'node:fs';
import path from 'node:path';
import { usageError } from '../args.js';
import { reply } from '../reply.js';
import { inContext, limited, mustFind, newId, newestFirst } from './util.js';

export const LIBRARY_CATEGORIES = ['rnd', 'decision', 'project-doc', 'note', 'rule'];
export const LIBRARY_FORMATS = ['markdown', 'html'];
const SEARCH_MODES = ['hybrid', 'fts', 'semantic'];

const brief = (row) => {
  const { body, ...rest } = row;
  return rest;
};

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

// The words of the query found in the document, and the snippet around the first.
function match(doc, words) {
  const text = `${doc.title}\n${doc.body ?? ''}`;
  const lower = text.toLowerCase();
  const found = words.filter((w) => lower.includes(w));
  if (found.length === 0) return null;
  const at = lower.indexOf(found[0]);
  const start = Math.max(0, at - 30);
  const end = Math.min(text.length, at + found[0].length + 30);
  const snippet = `${text.slice(start, at)}<<${text.slice(at, at + found[0].length)}>>${text.slice(at + found[0].length, end)}`.replace(/\s+/g, ' ');
  const heading = (doc.body ?? '').slice(0, Math.max(0, at - doc.title.length)).match(/^#+\s+(.+)$/gm);
  return { found: found.length, snippet, sectionPath: heading ? [heading.at(-1).replace(/^#+\s+/, '')] : [] };
}

function search(rows, query, mode, k) {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const hits = [];
  for (const doc of rows) {
    const m = match(doc, words);
    if (!m) continue;
    const score = Number((m.found / words.length - hits.length * 0.01).toFixed(4));
    hits.push({
      ...brief(doc), score, snippet: m.snippet, sectionPath: m.sectionPath,
      rank: mode === 'semantic' ? null : hits.length + 1, distance: mode === 'fts' ? null : Number((1 - score).toFixed(4)),
    });
  }
  return limited(hits.sort((a, b) => b.score - a.score), k);
}

// "dir/**/*.md" as a pattern over paths relative to the root.
function globPattern(glob) {
  let out = '';
  for (let i = 0; i < glob.length; i += 1) {
    const c = glob[i];
    if (c === '*' && glob[i + 1] === '*') {
      out += glob[i + 2] === '/' ? '(?:.*/)?' : '.*';
      i += glob[i + 2] === '/' ? 2 : 1;
    } else if (c === '*') out += '[^/]*';
    else if (c === '?') out += '[^/]';
    else out += c.replace(/[.+^${}()|[\]\\]/g, '\\$&');
  }
  return new RegExp(`^${out}$`);
}

function filesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) found.push(full);
    }
  };
  walk(root);
  return found;
}

export const libraryCommands = {
  list: {
    flags: { '--brief': 'bool', '--limit': 'int' },
    run: (ctx) => {
      const rows = inContext(ctx.state.library, ctx).sort(newestFirst('updatedAt'));
      return limited(ctx.flags.brief ? rows.map(brief) : rows, ctx.flags.limit);
    },
  },
  search: {
    flags: { '--query': 'string', '--mode': 'string', '--k': 'int' },
    run: (ctx) => {
      const { query, mode = 'hybrid', k } = ctx.flags;
      if (query === undefined) throw usageError('search needs --query');
      if (!SEARCH_MODES.includes(mode)) throw usageError(`--mode must be one of ${SEARCH_MODES.join(', ')}`);
      return search(inContext(ctx.state.library, ctx), query, mode, k ?? 20);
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
      // The program makes the folder of the file it is told to write.
      if (ctx.flags.out) fs.mkdirSync(path.dirname(ctx.flags.out), { recursive: true });
      return reply({ text: `# ${doc.title}\n\n${doc.body ?? ''}` });
    },
  },
  import: {
    flags: { '--scope': 'string', '--project': 'string', '--root': 'string', '--glob': 'string' },
    run: (ctx) => {
      const f = ctx.flags;
      if (f.scope !== 'project' || !f.project || !f.root) throw usageError('import needs --scope project, --project and --root');
      if (!fs.existsSync(f.root)) throw usageError(`--root does not exist: ${f.root}`);
      const pattern = globPattern(f.glob ?? 'docs/**/*.md');
      const files = filesUnder(f.root).filter((file) => pattern.test(path.relative(f.root, file).split(path.sep).join('/')));
      const counts = { imported: 0, updated: 0, skipped: 0, failed: 0 };
      const now = ctx.now();
      ctx.mutate((s) => {
        for (const file of files) {
          const sourcePath = path.relative(f.root, file).split(path.sep).join('/');
          let body;
          try {
            body = fs.readFileSync(file, 'utf8');
          } catch {
            counts.failed += 1;
            continue;
          }
          const known = inContext(s.library, ctx).find((d) => d.projectId === f.project && d.sourcePath === sourcePath);
          if (known && known.body === body) counts.skipped += 1;
          else if (known) {
            Object.assign(known, { body, updatedAt: now });
            counts.updated += 1;
          } else {
            const title = body.match(/^#\s+(.+)$/m)?.[1] ?? path.basename(file, path.extname(file));
            s.library.push({
              id: newId(), title, category: 'project-doc', format: 'markdown', scope: 'project', projectId: f.project, tags: [],
              body, sourcePath, createdAt: now, updatedAt: now, contextId: ctx.contextId,
            });
            counts.imported += 1;
          }
        }
      });
      return counts;
    },
  },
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
};
