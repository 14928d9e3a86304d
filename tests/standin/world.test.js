import assert from 'node:assert/strict';
import { test } from 'node:test';
import { JOB_STATUSES } from './lib/jobs.js';
import { WORLD, worldState } from './world.js';
import * as S from './shapes.js';

const world = worldState(Date.parse('2026-03-01T12:00:00Z'));
const ids = (rows) => new Set(rows.map((r) => r.id));

test('there is a job in every status, each as the board accepts it', () => {
  assert.deepEqual([...new Set(world.dispatch.jobs.map((j) => j.status))].sort(), [...JOB_STATUSES].sort());
  assert.ok(world.dispatch.jobs.every(S.isDispatchJob));
  for (const [status, id] of Object.entries(WORLD.jobs)) {
    if (JOB_STATUSES.includes(status)) assert.equal(world.dispatch.jobs.find((j) => j.id === id)?.status, status, status);
  }
  for (const list of Object.values(world.dispatch.workerEvents)) assert.ok(list.every(S.isWorkerEvent));
});

test('ids the board hands to a terminal or a link are UUIDs', () => {
  const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
  const all = [
    ...world.contexts.map((c) => c.tenantId), ...world.projects.map((p) => p.id), ...world.dispatch.jobs.map((j) => j.id),
    ...world.sequences.runs.flatMap((r) => [r.id, ...r.steps.map((s) => s.id)]), ...world.messages.map((m) => m.id),
  ];
  for (const id of all) assert.match(id, uuid);
  assert.equal(new Set(all).size, all.length, 'ids repeat');
});

test('two contexts, exactly one personal and one default', () => {
  assert.ok(world.contexts.every(S.isContextEntry));
  assert.equal(world.contexts.length, 2);
  assert.equal(world.contexts.filter((c) => c.personal).length, 1);
  assert.equal(world.contexts.filter((c) => c.default).length, 1);
  const known = new Set(world.contexts.map((c) => c.tenantId));
  for (const row of [...world.projects, ...world.dispatch.jobs, ...world.memories, ...world.library, ...world.ideas]) {
    assert.ok(row.contextId === null || known.has(row.contextId), `${row.id} names an unknown context`);
  }
});

test('what the records point at exists', () => {
  const projects = ids(world.projects);
  const jobs = ids(world.dispatch.jobs);
  const runs = ids(world.sequences.runs);
  const definitions = new Set(world.sequences.definitions.map((s) => s.name));
  for (const j of world.dispatch.jobs) {
    if (j.projectId) assert.ok(projects.has(j.projectId), j.id);
    const conflict = /^file-conflict (.+)$/.exec(j.deferralReason ?? '');
    if (conflict) assert.ok(jobs.has(conflict[1]), j.id);
  }
  for (const r of world.sequences.runs) {
    assert.ok(definitions.has(r.sequenceName), r.id);
    if (r.projectId) assert.ok(projects.has(r.projectId), r.id);
    for (const s of r.steps) if (s.dispatchJobId) assert.ok(jobs.has(s.dispatchJobId), s.id);
    for (const dep of r.dependsOn) assert.ok(runs.has(dep), r.id);
  }
  for (const m of world.messages) {
    if (m.sourceRef?.runId) assert.ok(runs.has(m.sourceRef.runId), m.id);
    if (m.sourceRef?.jobId) assert.ok(jobs.has(m.sourceRef.jobId), m.id);
  }
  for (const b of world.bindings) assert.ok(projects.has(b.projectId));
});

test('the waiting gate has its step run, park message, form and brief', () => {
  const run = world.sequences.runs.find((r) => r.id === WORLD.runs.paused);
  assert.equal(run.status, 'paused');
  const gate = run.steps.find((s) => s.id === WORLD.gateStepRun);
  assert.deepEqual([gate.kind, gate.status], ['human', 'awaiting-human']);
  const def = world.sequences.definitions.find((s) => s.name === run.sequenceName);
  assert.equal(def.steps.find((s) => s.name === gate.stepName).kind, 'human');
  const park = world.messages.find((m) => m.id === WORLD.messages.gate);
  assert.deepEqual([park.kind, park.status, park.sourceRef.stepRunId], ['human-ack', 'pending', gate.id]);
  assert.ok(S.isGateFormReport({ runId: run.id, stepRunId: gate.id, stepName: gate.stepName, form: world.sequences.gateForms[run.id], preview: null }));
  assert.ok(S.isGateBrief({ runId: run.id, stepRunId: gate.id, stepName: gate.stepName, brief: world.sequences.gateBriefs[run.id] }));
});

test('runs cover every status a run console shows', () => {
  assert.ok(world.sequences.runs.every(S.isSequenceRun));
  const statuses = new Set(world.sequences.runs.map((r) => r.status));
  for (const s of ['queued', 'running', 'paused', 'succeeded', 'failed', 'cancelled']) assert.ok(statuses.has(s), s);
  assert.ok(world.sequences.runs.some((r) => r.archivedAt));
  assert.ok(world.sequences.definitions.every(S.isSequenceDefinition));
});

test('the other stores hold records the board accepts', () => {
  assert.ok(world.messages.every(S.isMessage));
  assert.ok(world.projects.every(S.isProject));
  assert.ok(world.memories.every(S.isMemoryRecord));
  assert.ok(world.ideas.every(S.isIdea));
  assert.ok(world.usage.snapshots.every(S.isUsageSnapshot));
  assert.ok(world.usage.snapshots.some((s) => !s.ok) && world.usage.snapshots.some((s) => s.headroom));
  assert.ok(S.isForemanReport(world.foreman.report));
  assert.ok(S.isDoctorReport(world.foreman.doctor));
  assert.ok(S.isModelCatalogue(world.foreman.models));
  const meters = world.usage.snapshots.flatMap((s) => s.meters);
  assert.ok(meters.every((m) => typeof m.id === 'string' && typeof m.label === 'string' && typeof m.utilization === 'number'));
});

test('meters reset after the seeding time', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  for (const m of world.usage.snapshots.flatMap((s) => s.meters)) {
    if (m.resetsAt) assert.ok(Date.parse(m.resetsAt) > now, m.id);
  }
});

test('the deputy and the supervisor agree with what the header and Foreman show', () => {
  const live = ['active', 'paused', 'idle'].includes(world.deputy.instance?.state);
  // An escalation is open, and its message waits for the operator, only while a deputy runs.
  const openMessages = world.messages.filter((m) => m.sourceApp === 'deputy' && m.kind === 'human-ack' && ['pending', 'delivered'].includes(m.status));
  const openEscalations = world.deputy.ledger.filter((e) => e.kind === 'escalation' && e.state === 'open');
  assert.equal(openMessages.length > 0 || openEscalations.length > 0, live);
  // A stack that is up is up under its supervisor.
  const report = world.foreman.report;
  assert.equal(report.overall, 'green');
  assert.deepEqual([report.supervisor.running, world.supervisor.loaded], [true, true]);
});
