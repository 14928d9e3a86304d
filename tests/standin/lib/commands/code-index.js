// The code index: files indexed per project, reindex and forget.
import { notFound, usageError } from '../args.js';
import { reply } from '../reply.js';

const projectFlag = { '--project': 'string' };

function indexedProject(ctx) {
  const id = ctx.flags.project;
  if (!id) throw usageError('--project is required');
  const project = ctx.state.projects.find((p) => p.id === id && (p.contextId == null || !ctx.contextId || p.contextId === ctx.contextId));
  if (!project) throw notFound(`project not found: ${id}`);
  return project;
}

export const codeIndexCommands = {
  status: {
    run: (ctx) => (ctx.state.codeIndex?.statuses ?? []).filter((s) => s.contextId == null || s.contextId === ctx.contextId)
      .map(({ projectId, fileCount, lastIndexedAt }) => ({ projectId, fileCount, lastIndexedAt })),
  },
  reindex: {
    flags: { ...projectFlag, '--root': 'string', '--full': 'bool' },
    run: (ctx) => {
      const project = indexedProject(ctx);
      if (!ctx.flags.root) throw usageError('--root is required');
      const result = ctx.mutate((s) => {
        s.codeIndex ??= { statuses: [] };
        let status = s.codeIndex.statuses.find((x) => x.projectId === project.id);
        if (!status) {
          status = { projectId: project.id, fileCount: 0, lastIndexedAt: null, contextId: project.contextId ?? null };
          s.codeIndex.statuses.push(status);
        }
        const files = s.codeIndex.filesPerProject?.[project.id] ?? 40;
        const indexed = ctx.flags.full || status.fileCount === 0 ? files : 2;
        status.fileCount = files;
        status.lastIndexedAt = new Date().toISOString();
        return { indexed, skipped: files - indexed, removed: 0, durationMs: 120 };
      });
      return reply({ report: result, lines: [`indexed ${result.indexed} files of ${project.slug}`] });
    },
  },
  forget: {
    flags: projectFlag,
    run: (ctx) => {
      const project = indexedProject(ctx);
      const filesRemoved = ctx.mutate((s) => {
        const list = s.codeIndex?.statuses ?? [];
        const at = list.findIndex((x) => x.projectId === project.id);
        if (at < 0) throw notFound(`no index for project ${project.id}`);
        const [gone] = list.splice(at, 1);
        return gone.fileCount;
      });
      return { filesRemoved };
    },
  },
};
