import "@testing-library/jest-dom/vitest";

// The DOM helpers only where a file runs with a DOM.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  // findBy/waitFor give up after this long; the default second is too short on a loaded runner.
  configure({ asyncUtilTimeout: 5_000 });
  const { installTestLayout, resetTestLayout } = await import("./ui/testing/layout");
  installTestLayout();
  afterEach(resetTestLayout);
  // jsdom measures no text; CodeMirror asks a range for its rectangles when it measures.
  Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
}

// The VM pools give each file jsdom's own `performance`, which keeps no marks;
// the shell's start marks need node's, as the page's WebKit has them. Taken from
// node itself, not imported: a run with the production build (NODE_ENV=production)
// resolves imports for the browser, where a node module is not to be had.
if (typeof performance.getEntriesByName !== "function") {
  const { performance: marks } = process.getBuiltinModule("node:perf_hooks");
  Object.defineProperty(globalThis, "performance", { value: marks, configurable: true, writable: true });
}

// jsdom's window has no web streams; the page's WebKit has them, and the
// event-stream client reads its bodies through them. Taken from node itself,
// as the marks above are: the production build cannot import a node module.
if (typeof globalThis.ReadableStream === "undefined") {
  const web = process.getBuiltinModule("node:stream/web");
  Object.assign(globalThis, { ReadableStream: web.ReadableStream, WritableStream: web.WritableStream, TransformStream: web.TransformStream });
}
