// A sequence written the way operators write them: comments, blank lines,
// flow and block maps, quoted strings, a folded prompt, padded flow lists.
export const TRIAGE_SOURCE = `# nightly-triage
#
# Triage last night's failures and open one issue per cause.
name: nightly-triage
version: 1
description: "Triage last night's failures, one issue per cause"
entry: collect

input:
  topic?: string   # what to work on
  # how many issues at most
  limit: {type: integer, default: 3}
  labels:  # applied to every issue
    type: array
    items: {type: string}
    default: [bug, nightly]
    description: 'Labels, one per issue'

  dry_run:
    type: boolean
    fixed: true
    default: false

steps:
  collect:
    kind: worker
    prompt: >-
      Collect the failures about {{input.topic}}
      from last night's runs.
    payload:
      llm: {model: default}
      agent: {orientation: implementer}
    on: {success: review, failure: null}

  # a person signs off before anything is filed
  review:
    kind: gate
    options: [ approve, reject ]
    on: {approve: null, reject: collect}
`;

export const TRIAGE_SCHEMA = {
  type: "object",
  properties: {
    topic: { type: "string", description: "What to work on" },
    limit: { type: "integer", default: 3 },
    labels: { type: "array", items: { type: "string" }, description: "Labels, one per issue" },
    dry_run: { type: "boolean" },
  },
  required: ["limit"],
};
