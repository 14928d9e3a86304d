// Projects and index statuses for the view's tests: one project indexed, one never.

export const indexProjects = [
  { id: "a", name: "Board", slug: "board", root: "/src/board", codeIndexable: true },
  { id: "b", name: "Atlas", slug: "atlas", root: "/src/atlas", codeIndexable: true },
];

export const indexStatuses = [{ projectId: "a", fileCount: 120, lastIndexedAt: "2026-01-02T10:00:00Z" }];
