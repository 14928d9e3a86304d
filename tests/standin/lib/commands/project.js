// Projects and their bindings to checkouts, per context.
import { usageError } from '../args.js';
import { inContext } from './util.js';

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
};
