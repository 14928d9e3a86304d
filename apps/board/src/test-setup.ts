import "@testing-library/jest-dom/vitest";

// The DOM helpers only where a file runs with a DOM.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  // findBy/waitFor give up after this long; the default second is too short on a loaded runner.
  configure({ asyncUtilTimeout: 5_000 });
}
