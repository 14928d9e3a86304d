// Dispatch jobs as the daemon keeps them, and the moves a job can make.
import { randomUUID } from 'node:crypto';

export const JOB_STATUSES = Object.freeze(['queued', 'running', 'success', 'error', 'crashed', 'cancelled', 'api_error']);
export const TERMINAL_JOB = new Set(['success', 'error', 'crashed', 'cancelled', 'api_error']);
export const FAILED_JOB = new Set(['error', 'crashed', 'api_error']);

export function makeJob(fields = {}) {
  const now = new Date().toISOString();
  return {
    id: randomUUID(),
    status: 'queued',
    caller: 'board',
    callerJobId: null,
    priority: 3,
    queuedAt: now,
    startedAt: null,
    finishedAt: null,
    durationMs: null,
    projectId: null,
    contextId: null,
    deferralReason: null,
    force: false,
    cancelRequested: false,
    conflictOverride: false,
    usage: null,
    numTurns: null,
    costSource: 'estimated',
    toolMix: null,
    reroute: null,
    pushHandle: null,
    sessionStartInbox: false,
    shellAllow: false,
    shellAllowFingerprint: null,
    payload: null,
    error: null,
    ...fields,
  };
}

// Moves a job to a status, stamping the times that go with it.
export function setJobStatus(job, status, at = new Date().toISOString()) {
  job.status = status;
  if (status === 'running') {
    job.startedAt ??= at;
    job.deferralReason = null;
  }
  if (TERMINAL_JOB.has(status)) {
    job.finishedAt = at;
    if (job.startedAt) job.durationMs = Math.max(0, Date.parse(at) - Date.parse(job.startedAt));
  }
}

export function workerEventsOf(state, jobId) {
  state.dispatch.workerEvents ??= {};
  state.dispatch.workerEvents[jobId] ??= [];
  return state.dispatch.workerEvents[jobId];
}

export function appendWorkerEvent(state, jobId, event) {
  const list = workerEventsOf(state, jobId);
  const full = { t: new Date().toISOString(), ...event, seq: event.seq ?? (list.at(-1)?.seq ?? 0) + 1 };
  list.push(full);
  return full;
}

export function dispatchStats(state) {
  const jobs = state.dispatch.jobs;
  const byCaller = {};
  for (const job of jobs) {
    if (job.status !== 'running' && job.status !== 'queued') continue;
    byCaller[job.caller] ??= { running: 0, queued: 0 };
    byCaller[job.caller][job.status] += 1;
  }
  return {
    activeSlots: jobs.filter((j) => j.status === 'running').length,
    maxSlots: state.dispatch.maxSlots ?? null,
    queued: jobs.filter((j) => j.status === 'queued').length,
    byCaller,
  };
}

// The worker events of a job driven from start to a successful end.
export function defaultRun(job) {
  return [
    { status: 'running' },
    { worker: { type: 'started', provider: 'claude', model: 'sonnet', orientation: 'implement' } },
    { worker: { type: 'progress', phase: 'plan', statement: 'Reading the task' } },
    { worker: { type: 'tool', name: 'Read', phase: 'start', summary: 'README.md' } },
    { worker: { type: 'tool', name: 'Read', phase: 'end', ok: true, summary: 'README.md' } },
    { worker: { type: 'message', text: `Working on ${job.payload?.title ?? 'the task'}` } },
    { worker: { type: 'usage', delta: { inputTokens: 1200, outputTokens: 340 } } },
    { worker: { type: 'result', result: { status: 'success' } } },
    { status: 'success' },
  ];
}
