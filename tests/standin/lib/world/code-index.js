// The code index of the sample world: the board project indexed, atlas never.
export function codeIndexWorld(t, projects) {
  return {
    statuses: [{ projectId: projects.board, fileCount: 1284, lastIndexedAt: t.ago(3 * t.hour), contextId: null }],
  };
}
