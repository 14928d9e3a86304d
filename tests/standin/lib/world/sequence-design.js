// Sequences the designer edits: a user sequence with its YAML source and a
// system one the program refuses to change.
export const SEQUENCE_DESIGN_WORLD = Object.freeze({
  user: 'nightly-triage',
  system: 'queue-janitor',
});

const triageSource = `# nightly-triage
name: nightly-triage
version: 2
description: "Triage last night's failures and open one issue per cause."
entry: collect
input:
  topic: string
steps:
  collect:
    kind: transform
    on: {success: triage}
  triage:
    kind: worker
    prompt: Group the failures of {{input.topic}} by cause.
    payload:
      llm: {model: default}
      agent: {orientation: implementer}
    on: {success: review, failure: null}
  review:
    kind: human
    on: {approve: null, revise: triage}
`;

const janitorSource = `name: queue-janitor
version: 1
owner: system
description: "Clears dead letters from the queue."
entry: sweep
steps:
  sweep:
    kind: setup
    on: {success: null}
`;

export function addSequenceDesignWorld(s, home = '/home/op/.orlim') {
  const route = (label, to) => ({ label, to });
  s.sequences.definitions.push(
    {
      name: 'nightly-triage', version: 2, entry: 'collect', parallelism: 'serial',
      description: "Triage last night's failures and open one issue per cause.",
      origin: { kind: 'global', path: `${home}/sequence/nightly-triage.yaml` },
      source: triageSource,
      inputJsonSchema: { type: 'object', required: ['topic'], properties: { topic: { type: 'string', description: 'What to triage.' } } },
      steps: [
        { name: 'collect', kind: 'transform', description: null, routes: [route('success', 'triage')] },
        { name: 'triage', kind: 'worker', description: null, routes: [route('success', 'review'), route('failure', null)] },
        { name: 'review', kind: 'human', description: null, routes: [route('approve', null), route('revise', 'triage')] },
      ],
    },
    {
      name: 'queue-janitor', version: 1, entry: 'sweep', parallelism: 'serial', owner: 'system',
      description: 'Clears dead letters from the queue.',
      origin: { kind: 'global', path: `${home}/sequence/queue-janitor.yaml` },
      source: janitorSource,
      steps: [{ name: 'sweep', kind: 'setup', description: null, routes: [route('success', null)] }],
    },
  );
}
