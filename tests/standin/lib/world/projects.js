// Projects that show the projects view's tree and team states: a child of the
// board that could go to a team, and a team project not bound on this machine.
// Kept out of the shared world, whose project lists other suites count.
export const MORE_PROJECTS = {
  boardDocs: 'b0000000-0000-4000-8000-000000000004',
  atlasWeb: 'b0000000-0000-4000-8000-000000000005',
};

export function addProjectsWorld(s, world, now = Date.now()) {
  const daysAgo = (n) => new Date(now - n * 86_400_000).toISOString();
  const base = {
    codeIndexable: false, docsGlob: null, fullSuiteCheck: null, testCommand: null, installCommand: null, testTimeoutMs: null, sensitivePaths: [],
  };
  s.projects.push(
    {
      ...base, id: MORE_PROJECTS.boardDocs, name: 'Board docs', slug: 'board-docs', root: '/home/op/src/board/docs', parentId: world.projects.board,
      gitRemote: 'git@example.invalid:op/board.git', repoSubpath: 'docs', contextId: world.contexts.personal, createdAt: daysAgo(2),
    },
    {
      ...base, id: MORE_PROJECTS.atlasWeb, name: 'Atlas web', slug: 'atlas-web', root: '/srv/atlas/web', parentId: null,
      gitRemote: 'git@example.invalid:atlas/web.git', repoSubpath: 'web', contextId: world.contexts.team, createdAt: daysAgo(1), fullSuite: 'every-verify',
    },
  );
}
