import "@testing-library/jest-dom/vitest";

// The DOM helpers only where a file runs with a DOM.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  // findBy/waitFor give up after this long; the default second is too short on a loaded runner.
  configure({ asyncUtilTimeout: 5_000 });
  const { installTestLayout, resetTestLayout } = await import("./ui/testing/layout");
  installTestLayout();
  afterEach(resetTestLayout);
}

// The VM pools give each file jsdom's own `performance`, which keeps no marks;
// the shell's start marks need node's, as the page's WebKit has them.
if (typeof performance.getEntriesByName !== "function") {
  const { performance: marks } = await import("node:perf_hooks");
  Object.defineProperty(globalThis, "performance", { value: marks, configurable: true, writable: true });
}
