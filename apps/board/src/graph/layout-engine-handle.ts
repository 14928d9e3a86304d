// Where the layout script leaves its main-thread engine: a worker bundle keeps no
// exports, so the script that serves the worker hands the engine over this way.
export type MainThreadWorkerClass = new () => Worker;

const HANDLE = Symbol.for("orlim-board.layout-engine");

export function publishMainThreadEngine(engine: MainThreadWorkerClass | undefined): void {
  (globalThis as Record<symbol, unknown>)[HANDLE] = engine;
}

export function publishedMainThreadEngine(): MainThreadWorkerClass | undefined {
  const engine = (globalThis as Record<symbol, unknown>)[HANDLE];
  return typeof engine === "function" ? (engine as MainThreadWorkerClass) : undefined;
}
