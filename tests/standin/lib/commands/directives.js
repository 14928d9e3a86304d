// The directives program: the snapshot of directive files a worker received.
import { notFound } from '../args.js';

export const directivesCommands = {
  received: {
    args: [1, 1],
    run: (ctx) => {
      const id = ctx.args[0];
      if (!ctx.state.dispatch.jobs.some((j) => j.id === id)) throw notFound(`job not found: ${id}`);
      const snapshot = ctx.state.directives?.received?.[id];
      if (!snapshot) throw notFound(`no received directive snapshot for job ${id}`);
      return snapshot;
    },
  },
};
