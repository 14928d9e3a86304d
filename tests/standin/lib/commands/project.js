// Projects, their bindings to checkouts per context, verification settings and sharing.
import { failure, notFound, usageError } from '../args.js';
import { reply } from '../reply.js';
import { inContext, mustFind, newId } from './util.js';

const FULL_SUITE = ['never', 'before-review', 'every-verify', 'ci'];
const slugOf = (name) => name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'project';

const DRAFT_FLAGS = { '--name': 'string', '--root': 'string', '--slug': 'string', '--index': 'bool', '--no-index': 'bool', '--docs-glob': 'string' };

function applyDraft(project, flags) {
  if (flags.index && flags['no-index']) throw usageError('give --index or --no-index, not both');
  if (flags.name !== undefined) project.name = flags.name;
  if (flags.root !== undefined) project.root = flags.root;
  if (flags.slug !== undefined) project.slug = flags.slug;
  if (flags.index) project.codeIndexable = true;
  if (flags['no-index']) project.codeIndexable = false;
  if (flags['docs-glob'] !== undefined) project.docsGlob = flags['docs-glob'];
}

function slugTaken(s, project) {
  return s.projects.some((p) => p.id !== project.id && p.slug === project.slug && (p.contextId ?? null) === (project.contextId ?? null));
}

// --detect, --none, or the words after "--".
function commandSpec(ctx, words) {
  const { detect, none } = ctx.flags;
  if ([detect, none, words.length > 0].filter(Boolean).length > 1) throw usageError('give one of --detect, --none or -- <command…>');
  if (detect) return { value: null };
  if (none) return { value: [] };
  if (words.length > 0) return { value: words };
  return undefined;
}

export const projectCommands = {
  list: {
    run: (ctx) => inContext(ctx.state.projects, ctx),
  },
  bindings: {
    run: (ctx) => {
      const contextId = ctx.flags.context;
      if (!contextId) throw usageError('bindings needs --context <id>');
      return (ctx.state.bindings ?? [])
        .filter((b) => b.contextId === contextId)
        .map(({ projectId, root }) => ({ projectId, root }));
    },
  },
  bind: {
    flags: { '--auto': 'bool', '--project': 'string', '--root': 'string' },
    run: (ctx) => {
      const { project: projectId, root } = ctx.flags;
      if (!ctx.flags.auto || !projectId || !root) throw usageError('bind needs --auto --project <id> --root <folder>');
      return ctx.mutate((s) => {
        const project = mustFind(s.projects, projectId, 'project');
        s.bindings ??= [];
        const contexts = ctx.flags.context !== undefined ? [ctx.flags.context] : (s.contexts ?? []).map((c) => c.tenantId);
        const results = contexts.map((contextId) => {
          const row = { contextId, projectId, slug: project.slug, root };
          const same = s.bindings.find((b) => b.contextId === contextId && b.projectId === projectId);
          if (same?.root === root) return { ...row, outcome: 'already-bound' };
          if (s.bindings.some((b) => b.contextId === contextId && b.root === root && b.projectId !== projectId))
            return { ...row, outcome: 'root-taken' };
          if (project.repoSubpath && !root.endsWith(project.repoSubpath)) return { ...row, outcome: 'missing-subpath' };
          if (same) same.root = root;
          else s.bindings.push({ contextId, projectId, root });
          return { ...row, outcome: 'bound' };
        });
        const refused = results.filter((r) => r.outcome !== 'bound' && r.outcome !== 'already-bound');
        return reply({
          report: { checkout: { root, gitRemote: project.gitRemote ?? '' }, results },
          code: refused.length > 0 ? 1 : 0,
          stderr: refused.map((r) => `context ${r.contextId}: ${r.outcome}; bind it by hand with orlim-project bind --project ${projectId} --root <folder> --context ${r.contextId}`),
        });
      });
    },
  },
  add: {
    flags: DRAFT_FLAGS,
    run: (ctx) => {
      const { name, root } = ctx.flags;
      if (!name || !root) throw usageError('add needs --name <name> and --root <folder>');
      return ctx.mutate((s) => {
        const project = {
          id: newId(), name, slug: slugOf(name), root, codeIndexable: true, gitRemote: null, repoSubpath: null, parentId: null,
          docsGlob: null, contextId: ctx.contextId, createdAt: ctx.now(), fullSuite: 'before-review', fullSuiteCheck: null,
          testCommand: null, installCommand: null, testTimeoutMs: null, sensitivePaths: [],
        };
        applyDraft(project, ctx.flags);
        if (slugTaken(s, project)) throw failure(`slug already taken: ${project.slug}`);
        s.projects.push(project);
        return project;
      });
    },
  },
  update: {
    args: [1, 1],
    flags: DRAFT_FLAGS,
    run: (ctx) => ctx.mutate((s) => {
      const project = mustFind(s.projects, ctx.args[0], 'project');
      applyDraft(project, ctx.flags);
      if (slugTaken(s, project)) throw failure(`slug already taken: ${project.slug}`);
      return project;
    }),
  },
  remove: {
    args: [1, 1],
    flags: { '--dry-run': 'bool', '--yes': 'bool' },
    run: (ctx) => {
      const { 'dry-run': dryRun, yes } = ctx.flags;
      if (dryRun === yes) throw usageError('remove needs --dry-run or --yes');
      const project = mustFind(ctx.state.projects, ctx.args[0], 'project');
      if (dryRun) {
        const runs = (ctx.state.sequences?.runs ?? []).filter((r) => r.projectId === project.id).length;
        const memories = (ctx.state.memories ?? []).filter((m) => m.projectId === project.id).length;
        return { id: project.id, slug: project.slug, kind: 'project', dryRun: true, summary: [`${runs} sequence run(s) keep their history`, `${memories} memory record(s) will be archived`] };
      }
      return ctx.mutate((s) => {
        s.projects = s.projects.filter((p) => p.id !== project.id);
        s.bindings = (s.bindings ?? []).filter((b) => b.projectId !== project.id);
        return { id: project.id, slug: project.slug, deleted: true, cleanup: 'started', cleanupAfterDays: 30 };
      });
    },
  },
  verification: {
    args: [1, Infinity],
    flags: {
      '--full-suite': 'string', '--full-suite-check': 'string', '--no-full-suite-check': 'bool',
      '--timeout-ms': 'int', '--default-timeout': 'bool', '--detect': 'bool', '--none': 'bool',
    },
    run: (ctx) => ctx.mutate((s) => {
      const [id, ...words] = ctx.args;
      const project = mustFind(s.projects, id, 'project');
      const f = ctx.flags;
      if (f['full-suite'] !== undefined) {
        if (!FULL_SUITE.includes(f['full-suite'])) throw usageError(`--full-suite must be one of ${FULL_SUITE.join(', ')}`);
        project.fullSuite = f['full-suite'];
      }
      if (f['full-suite-check'] !== undefined && f['no-full-suite-check']) throw usageError('give --full-suite-check or --no-full-suite-check, not both');
      if (f['full-suite-check'] !== undefined) project.fullSuiteCheck = f['full-suite-check'];
      if (f['no-full-suite-check']) project.fullSuiteCheck = null;
      if (f['timeout-ms'] !== undefined && f['default-timeout']) throw usageError('give --timeout-ms or --default-timeout, not both');
      if (f['timeout-ms'] !== undefined) project.testTimeoutMs = f['timeout-ms'];
      if (f['default-timeout']) project.testTimeoutMs = null;
      const spec = commandSpec(ctx, words);
      if (spec) project.testCommand = spec.value;
      return reply({ lines: [`verification of ${project.slug} updated`] });
    }),
  },
  'install-command': {
    args: [1, Infinity],
    flags: { '--detect': 'bool', '--none': 'bool' },
    run: (ctx) => ctx.mutate((s) => {
      const [id, ...words] = ctx.args;
      const project = mustFind(s.projects, id, 'project');
      const spec = commandSpec(ctx, words);
      if (!spec) throw usageError('install-command needs --detect, --none or -- <command…>');
      project.installCommand = spec.value;
      return reply({ lines: [`install command of ${project.slug} updated`] });
    }),
  },
  'sensitive-paths': {
    args: [1, Infinity],
    flags: { '--clear': 'bool' },
    run: (ctx) => ctx.mutate((s) => {
      const [id, ...patterns] = ctx.args;
      const project = mustFind(s.projects, id, 'project');
      if (ctx.flags.clear && patterns.length > 0) throw usageError('give --clear or -- <pattern…>, not both');
      project.sensitivePaths = ctx.flags.clear ? [] : patterns;
      return reply({ lines: [`sensitive paths of ${project.slug}: ${project.sensitivePaths.length}`] });
    }),
  },
  share: {
    args: [1, 1],
    flags: { '--to': 'string', '--dry-run': 'bool' },
    run: (ctx) => {
      const teamId = ctx.flags.to;
      if (!teamId) throw usageError('share needs --to <team id>');
      const dryRun = Boolean(ctx.flags['dry-run']);
      const project = mustFind(ctx.state.projects, ctx.args[0], 'project');
      const team = (ctx.state.contexts ?? []).find((c) => c.tenantId === teamId && !c.personal);
      if (!team) throw notFound(`team not found: ${teamId}`);
      const existing = ctx.state.projects.find((p) => p.contextId === teamId && p.slug === project.slug && p.id !== project.id);
      const memories = (ctx.state.memories ?? []).filter((m) => m.projectId === project.id).length;
      const documents = (ctx.state.library ?? []).filter((d) => d.projectId === project.id).length;
      const report = {
        team: { tenantId: teamId },
        definition: { slug: project.slug, id: existing?.id ?? null, action: existing ? (dryRun ? 'merge' : 'merged') : dryRun ? 'create' : 'created' },
        knowledge: { memories, documents },
        records: { byApp: { memory: { restamped: memories, skippedActive: 0 }, library: { restamped: documents, skippedActive: 0 } } },
        retired: !dryRun,
        dryRun,
        reason: null,
      };
      if (!dryRun) ctx.mutate((s) => {
        const p = s.projects.find((x) => x.id === project.id);
        if (p) p.contextId = teamId;
      });
      return report;
    },
  },
};
