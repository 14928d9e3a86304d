// The knowledge stores: ideas.
import { inContext, newestFirst } from './util.js';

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
