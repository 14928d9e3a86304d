// Library documents of the sample world beyond the basic three: a project
// document with headings and a table, an HTML page carrying markup the board
// must not run, and a team rule.
export const LIBRARY = Object.freeze({
  runbook: 'f1000000-0000-4000-8000-000000000004',
  hostile: 'f1000000-0000-4000-8000-000000000005',
  teamRule: 'f1000000-0000-4000-8000-000000000006',
});

const runbook = [
  '# Release runbook',
  '',
  '## Steps',
  '',
  '| step | owner |',
  '| --- | --- |',
  '| tag the release | operator |',
  '| publish the notes | worker |',
  '',
  'See [the release page](https://example.com/releases).',
  '',
  '<img src="https://tracker.example.com/pixel.gif" alt="tracking pixel"><script>window.__libraryPwned = true</script>',
].join('\n');

const hostile = [
  '<style>body { display: none }</style>',
  '<h2>Incident report</h2>',
  '<p onclick="window.__libraryPwned = true">The relay <b>recovered</b> after a restart.</p>',
  '<script>window.__libraryPwned = true</script>',
  '<img src="https://tracker.example.com/open.gif" alt="status chart">',
  '<p><a href="https://example.com/incident">Full timeline</a></p>',
  '<form action="https://example.com/steal"><button>Send</button></form>',
].join('\n');

export function addLibraryWorld(s, t, world) {
  const P = world.contexts.personal;
  const T = world.contexts.team;
  const doc = (id, fields) => ({
    id, category: 'note', format: 'markdown', scope: 'global', projectId: null, tags: [], sourcePath: null,
    createdAt: t.ago(2 * t.day), updatedAt: t.ago(2 * t.day), contextId: P, ...fields,
  });
  s.library.push(
    doc(LIBRARY.runbook, {
      title: 'Release runbook', category: 'rule', scope: 'project', projectId: world.projects.board, tags: ['release', 'ops'],
      body: runbook, sourcePath: '/home/op/src/board/docs/release.md', createdAt: t.ago(5 * t.hour), updatedAt: t.ago(5 * t.hour),
    }),
    doc(LIBRARY.hostile, { title: 'Relay incident', format: 'html', category: 'rnd', body: hostile, tags: ['incident'], updatedAt: t.ago(8 * t.hour) }),
    doc(LIBRARY.teamRule, { title: 'Atlas review rule', category: 'rule', body: 'Every Atlas change gets a second reviewer.', contextId: T, createdAt: t.ago(t.day), updatedAt: t.ago(t.day) }),
  );
}
