// The brain program: one search over memories, library documents, code files
// and the directives that apply, scoped to the context it runs in.
import { usageError } from '../args.js';
import { inContext } from './util.js';

const SOURCES = ['memory', 'library', 'code', 'directives'];

const wordsOf = (text) => text.toLowerCase().split(/\s+/).filter(Boolean);

// The share of the query's words found in the text: a keyword score in [0, 1].
function matchShare(words, text) {
  const hay = String(text ?? '').toLowerCase();
  return words.filter((w) => hay.includes(w)).length / words.length;
}

// Global rows always; project rows only for the project searched.
const inScope = (row, projectId) => row.scope === 'global' || (projectId !== undefined && row.projectId === projectId);

function rankedHits(ctx, words, projectId, sources) {
  const hits = [];
  if (sources.includes('memory')) {
    for (const m of inContext(ctx.state.memories ?? [], ctx)) {
      if (m.deletedAt || !inScope(m, projectId)) continue;
      const share = matchShare(words, m.content);
      if (share === 0) continue;
      // Memories carry vectors here; their similarity follows the keyword share.
      hits.push({ source: 'memory', id: m.id, scope: m.scope, score: round(0.4 + 0.5 * share * (0.5 + m.importance / 2)), similarity: round(0.3 + 0.6 * share), title: null, content: m.content });
    }
  }
  if (sources.includes('library')) {
    for (const d of inContext(ctx.state.library ?? [], ctx)) {
      if (!inScope(d, projectId)) continue;
      const share = matchShare(words, `${d.title} ${d.body}`);
      if (share === 0) continue;
      const section = /^#+\s*(.+)$/m.exec(d.body ?? '')?.[1];
      hits.push({ source: 'library', id: d.id, scope: d.scope, score: round(0.3 + 0.5 * share), similarity: null, title: d.title, sectionPath: section ? [section] : [], content: d.body });
    }
  }
  return hits.sort((a, b) => b.score - a.score);
}

function codeHits(ctx, words, projectId) {
  return inContext(ctx.state.brain?.codeFiles ?? [], ctx)
    .filter((f) => projectId === undefined || f.projectId === projectId)
    .filter((f) => words.some((w) => f.filePath.toLowerCase().includes(w) || f.exports.some((e) => e.name.toLowerCase().includes(w))))
    .map(({ id, filePath, language, exports }) => ({ id, filePath, language, exports }));
}

const round = (n) => Math.round(n * 1000) / 1000;

export const brainCommands = {
  search: {
    flags: { '--query': 'string', '--project': 'string', '--root': 'string', '--sources': 'string', '--k': 'int' },
    run: (ctx) => {
      const { query, project: projectId, sources: sourceList, k } = ctx.flags;
      if (query === undefined || query.trim() === '') throw usageError('search needs --query <text>');
      const sources = sourceList === undefined ? SOURCES : sourceList.split(',').map((s) => s.trim());
      const unknown = sources.filter((s) => !SOURCES.includes(s));
      if (unknown.length > 0) throw usageError(`unknown source: ${unknown.join(', ')}`);
      if (k !== undefined && k < 1) throw usageError('--k must be at least 1');
      const words = wordsOf(query);
      const errors = (ctx.state.brain?.unavailable ?? []).filter((e) => sources.includes(e.source));
      const skipped = new Set(errors.map((e) => e.source));
      const wanted = sources.filter((s) => !skipped.has(s));
      const layers = ctx.state.brain?.directives ?? {};
      const directives = wanted.includes('directives')
        ? { layers: [layers.global, projectId !== undefined ? layers.project : null].filter(Boolean) }
        : null;
      return {
        query,
        partial: errors.length > 0,
        ranked: rankedHits(ctx, words, projectId, wanted).slice(0, k ?? 10),
        code: wanted.includes('code') ? codeHits(ctx, words, projectId) : [],
        directives,
        errors,
      };
    },
  },
};
