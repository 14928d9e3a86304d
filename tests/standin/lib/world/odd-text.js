// An opt-in variant of the sample world whose names and titles are any text a
// report may hold: ten thousand characters without a space, right-to-left
// script and emoji, each in every name, so that every list, heading and select
// meets all three. Identifiers (ids, slugs, sequence names, paths) stay as
// they are, so every program still finds what it is asked for.

const run = 'Unbroken'.repeat(1250);
export const ODD_TEXT = Object.freeze({
  /** Ten thousand characters without a space. */
  unbroken: run,
  rightToLeft: 'שם ארוך מאוד של פרויקט مشروع باسم طويل',
  emoji: '🚀👩‍👩‍👧‍👦🏳️‍🌈✨',
});

/** The odd form of a name: itself, then right-to-left text, emoji and the unbroken run. */
export const oddText = (name) => `${name} ${ODD_TEXT.rightToLeft} ${ODD_TEXT.emoji} ${ODD_TEXT.unbroken}`;

const oddFields = (rows, ...fields) => {
  for (const row of rows ?? [])
    for (const field of fields) if (typeof row[field] === 'string' && row[field] !== '') row[field] = oddText(row[field]);
};

/** Gives every display name and title of a world state its odd form. */
export function addOddTextWorld(s) {
  oddFields(s.contexts, 'tenantName');
  oddFields(s.projects, 'name');
  oddFields(s.scheduler.schedules, 'name', 'label');
  oddFields(s.sequences.runs, 'title', 'outcomeSummary');
  oddFields(s.sequences.definitions, 'description');
  oddFields(s.dispatch.jobs, 'caller');
  oddFields(s.messages, 'title', 'body');
  oddFields(s.memories, 'content');
  oddFields(s.library, 'title');
  oddFields(s.ideas, 'prompt');
  oddFields([s.deputy.instance], 'projectName', 'goal');
  return s;
}
