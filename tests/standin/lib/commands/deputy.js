// The deputy: only its status so far.
import { notFound } from '../args.js';

export const deputyCommands = {
  status: {
    run: (ctx) => {
      const status = ctx.state.deputy?.status;
      if (!status) throw notFound('no deputy is running');
      return status;
    },
  },
};
