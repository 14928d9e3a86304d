// Usage meters of the model providers.
import { reply } from '../reply.js';

export const usageCommands = {
  get: {
    run: (ctx) => ctx.state.usage.snapshots,
  },
  poll: {
    run: (ctx) => {
      const snaps = ctx.mutate((s) => {
        const now = new Date().toISOString();
        for (const snap of s.usage.snapshots) {
          snap.attemptedAt = now;
          if (snap.ok) snap.polledAt = now;
        }
        return s.usage.snapshots;
      });
      return reply({ report: snaps, lines: snaps.map((x) => `polled ${x.provider}: ${x.ok ? 'ok' : 'error'}`) });
    },
  },
};
