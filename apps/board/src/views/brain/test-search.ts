// Search answers for the view's tests.

export const brainMemory = { id: "m1", content: "Run the board tests.", scope: "global", status: "approved", sourceType: "operator" };

export const brainResult = {
  query: "board",
  partial: true,
  ranked: [{ source: "memory", id: "m1", scope: "global", score: 0.8, similarity: 0.5, title: null, content: brainMemory.content }],
  code: [],
  directives: null,
  errors: [
    { source: "library", message: "index offline" },
    { source: "code", message: "not indexed" },
  ],
};
