// The dispatch program's reports as a quiet day has them, for tests.
const day = { since: "2026-12-15T00:00:00Z", until: "2026-12-16T00:00:00Z" };

export const dispatchReports = {
  summary: { total: 1, callers: [{ caller: "board", count: 1 }] },
  stats: { activeSlots: 1, queued: 0, maxSlots: 2, byCaller: { board: 1 } },
  history: {
    window: day,
    terminal: { total: 4, success: 3, failure: 1, cancelled: 0 },
    reliability: { successes: 3, denominator: 4 },
    recoveryAttempts: 1,
    stalledFailures: 0,
    capabilityRefusedFailures: 0,
    policyDenials: { events: 0, affectedJobs: 0 },
    logCoverage: { readableJobs: 4, unavailableJobs: 0 },
  },
  sequenceHistory: { window: day, terminalRuns: 2, runsWithRepeats: 1, extraExecutions: 1 },
};
