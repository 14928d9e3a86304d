// An opt-in variant of the sample world whose reports turn against the board:
// a run and a message whose ids read as options, a settings schema whose flag
// runs a command when pasted into a shell, and a run's plan file linked to the
// daemon token. Only tests that ask for it get it (`seedHostileWorld`); the
// sample world stays as it is.
import fs from 'node:fs';
import path from 'node:path';
import { makeMessage } from '../messages.js';
import { SCHEMAS } from '../settings.js';

const messages = {
  a: 'h2000000-0000-4000-8000-00000000000a',
  b: 'h2000000-0000-4000-8000-00000000000b',
  plain: 'h2000000-0000-4000-8000-00000000000c',
};

export const HOSTILE_WORLD = Object.freeze({
  runs: {
    // Archived next to the hostile one, and in the normal bulk archive.
    first: 'h1000000-0000-4000-8000-000000000001',
    second: 'h1000000-0000-4000-8000-000000000002',
    // Its ORLIM-TASK.md is a link to the daemon token.
    linkedPlan: 'h1000000-0000-4000-8000-000000000003',
  },
  messages,
  // The run id that would send the archive report over the victim file; built per home.
  victimRunId: (homeDir) => `--out=${path.join(homeDir, 'victim-rc')}`,
  // Acknowledged alone, it would acknowledge a and b.
  messageId: `--ids=${messages.a},${messages.b}`,
  // Pasted into a shell unquoted, it creates the file "marker".
  settingFlag: '--defaultTtlHours;touch${IFS}marker;#',
  victimText: 'export PATH=/usr/bin # the victim file\n',
  planTitle: 'Plan behind a link',
});

const H = HOSTILE_WORLD;

function run(id, title, t, fields = {}) {
  return {
    id, sequenceName: 'code-task', sequenceVersion: 1, title, description: null, outcomeSummary: null, outcomeDetail: null,
    projectId: null, contextId: null, status: 'succeeded', currentStep: null,
    createdAt: t.ago(3 * t.hour), updatedAt: t.ago(2 * t.hour), startedAt: t.ago(3 * t.hour), finishedAt: t.ago(2 * t.hour),
    archivedAt: null, dependsOn: [], error: null, input: {}, costUsd: null, warnings: [], steps: [],
    ...fields,
  };
}

/** Adds the hostile records to a world state; `homeDir` is the fake $HOME the victim file lives in. */
export function addHostileWorld(s, now, homeDir) {
  const t = { hour: 3_600_000, ago: (ms) => new Date(now - ms).toISOString() };
  s.sequences.runs.push(
    run(H.victimRunId(homeDir), 'Run with an option for an id', t),
    run(H.runs.first, 'First plain run', t),
    run(H.runs.second, 'Second plain run', t),
    run(H.runs.linkedPlan, H.planTitle, t),
  );
  // The list shows finished runs too, so the hostile one can be selected.
  s.settings.sequence = { ...(s.settings.sequence ?? {}), defaultRunStatuses: 'succeeded,running,paused' };
  const message = (id, title) =>
    makeMessage({ id, kind: 'info', status: 'pending', title, sourceApp: 'sequence', sourceRef: null, createdAt: t.ago(t.hour) });
  s.messages.push(
    message(H.messageId, 'Message with an option for an id'),
    message(H.messages.a, 'Hostile target a'),
    message(H.messages.b, 'Hostile target b'),
    message(H.messages.plain, 'Plain message to acknowledge'),
  );
  s.settingsSchemas = {
    ...(s.settingsSchemas ?? {}),
    messaging: SCHEMAS.messaging.map((d) => (d.key === 'defaultTtlHours' ? { ...d, flag: H.settingFlag } : d)),
  };
  return s;
}

/** Writes the victim file and links the plan of `linkedPlan` to the daemon token. */
export function placeHostileFiles(orlimHome, homeDir) {
  fs.writeFileSync(path.join(homeDir, 'victim-rc'), H.victimText);
  const folder = path.join(orlimHome, 'sequence', '_no-project', H.runs.linkedPlan);
  fs.mkdirSync(folder, { recursive: true });
  fs.symlinkSync(path.relative(folder, path.join(orlimHome, 'daemon-token')), path.join(folder, 'ORLIM-TASK.md'));
}

/** Turns a seeded stand-in home (harness `createHome`) into the hostile variant. */
export function seedHostileWorld(home, now = Date.now()) {
  home.mutateState((s) => addHostileWorld(s, now, home.dir));
  placeHostileFiles(home.orlimHome, home.dir);
}

// Files far over the size the board shows, left where workers write: a run's
// plan, and the gate artefact of the forms world's merge gate. They are
// sparse, so they take no disk.
export const OVERSIZED = Object.freeze({
  size: 256 * 1024 * 1024,
  runs: {
    hugePlan: 'h1000000-0000-4000-8000-000000000004',
    plainPlan: 'h1000000-0000-4000-8000-000000000005',
  },
  titles: { hugePlan: 'Run with an oversized plan', plainPlan: 'Run with a normal plan' },
  plainPlanText: '# A normal plan\n\n1. Read the code.\n2. Write the change.\n',
});

/** Adds the two runs whose plans `placeOversizedFiles` writes. */
export function addOversizedRuns(s, now) {
  const t = { hour: 3_600_000, ago: (ms) => new Date(now - ms).toISOString() };
  const O = OVERSIZED;
  s.sequences.runs.push(run(O.runs.hugePlan, O.titles.hugePlan, t), run(O.runs.plainPlan, O.titles.plainPlan, t));
  s.settings.sequence = { ...(s.settings.sequence ?? {}), defaultRunStatuses: 'succeeded,running,paused' };
  return s;
}

/**
 * Writes a sparse plan of `OVERSIZED.size` bytes for `hugePlan`, a normal one
 * for `plainPlan`, and turns the merge gate's artefact into a sparse file of
 * the same size. Answers the paths and a `restoreArtefact` that puts the
 * artefact's normal text back.
 */
export function placeOversizedFiles(home) {
  const O = OVERSIZED;
  const plan = (id) => path.join(home.orlimHome, 'sequence', '_no-project', id, 'ORLIM-TASK.md');
  for (const id of Object.values(O.runs)) fs.mkdirSync(path.dirname(plan(id)), { recursive: true });
  fs.writeFileSync(plan(O.runs.hugePlan), '# A plan\n');
  fs.truncateSync(plan(O.runs.hugePlan), O.size);
  fs.writeFileSync(plan(O.runs.plainPlan), O.plainPlanText);
  const gate = home.readState().messages.find((m) => m.payload?.artifacts?.some((a) => a.kind === 'file'));
  const artefact = gate.payload.artifacts.find((a) => a.kind === 'file').path;
  const text = fs.readFileSync(artefact, 'utf8');
  fs.truncateSync(artefact, O.size);
  return {
    hugePlan: plan(O.runs.hugePlan),
    plainPlan: plan(O.runs.plainPlan),
    artefact,
    artefactText: text,
    restoreArtefact: () => fs.writeFileSync(artefact, text),
  };
}

/** Turns a seeded stand-in home into one with the oversized files. */
export function seedOversizedWorld(home, now = Date.now()) {
  home.mutateState((s) => addOversizedRuns(s, now));
  return placeOversizedFiles(home);
}
