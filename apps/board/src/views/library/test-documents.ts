// Library documents for the view's tests.
export const makeDocument = (id: string, title: string, fields: Record<string, unknown> = {}) => ({
  id,
  title,
  category: "note",
  format: "markdown",
  scope: "global",
  projectId: null,
  tags: [],
  updatedAt: "2026-01-01T00:00:00Z",
  createdAt: "2026-01-01T00:00:00Z",
  ...fields,
});
