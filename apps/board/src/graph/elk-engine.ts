// One layout engine per page: in a worker when the page can start one, else
// on the main thread (with one warning), and it stays there.
import type { ELK, ElkNode } from "elkjs/lib/elk-api";
import { toError } from "../bridge/result";
import { publishedMainThreadEngine, type MainThreadWorkerClass } from "./layout-engine-handle";
import layoutScriptUrl from "./layout.worker.ts?worker&url";

export class ElkWorkerError extends Error {
  constructor(message: string) {
    super(`ELK worker failed to load: ${message}`);
    this.name = "ElkWorkerError";
  }
}

interface Engine {
  layout(graph: ElkNode): Promise<ElkNode>;
}

export type WorkerFactory = () => Worker;
/** Runs the layout script on the main thread (it then publishes its engine). */
export type MainThreadLoader = () => Promise<unknown>;

const startLayoutWorker: WorkerFactory = () =>
  new Worker(layoutScriptUrl, { type: "module", name: "sequence-graph-layout" });

// The worker's own script, imported as a module: no second copy of the engine.
const importLayoutScript: MainThreadLoader = () => import(/* @vite-ignore */ layoutScriptUrl);

async function createWorkerElk(factory: WorkerFactory): Promise<Engine> {
  const { default: ElkApi } = await import("elkjs/lib/elk-api");
  const worker = factory();
  const failed = new Promise<never>((_, reject) => {
    const onError = (event: ErrorEvent | Event) => {
      worker.terminate();
      reject(new ElkWorkerError("message" in event && event.message ? event.message : "the worker script did not run"));
    };
    worker.addEventListener("error", onError, { once: true });
  });
  failed.catch(() => undefined);
  const elk: ELK = new ElkApi({ workerFactory: () => worker });
  return { layout: (graph) => Promise.race([elk.layout(graph), failed]) };
}

async function loadMainThreadElk(cause: unknown, load: MainThreadLoader): Promise<Engine> {
  console.warn("sequence graph: ELK worker unavailable, laying out on the main thread", cause);
  const [{ default: ElkApi }] = await Promise.all([import("elkjs/lib/elk-api"), load()]);
  const MainThreadWorker: MainThreadWorkerClass | undefined = publishedMainThreadEngine();
  if (!MainThreadWorker) throw new Error("the layout script published no engine");
  const elk: ELK = new ElkApi({ workerFactory: () => new MainThreadWorker() });
  return { layout: (graph) => elk.layout(graph) };
}

/** The page's layout function; the worker start and the main-thread loader are replaced in tests. */
export function createElkLayout(
  factory: WorkerFactory = startLayoutWorker,
  loadMainThread: MainThreadLoader = importLayoutScript,
): (graph: ElkNode) => Promise<ElkNode> {
  let engine: Promise<Engine> | null = null;
  let fallback: Promise<Engine> | null = null;
  const toMainThread = (cause: unknown) => (fallback ??= loadMainThreadElk(cause, loadMainThread));
  return async (graph) => {
    engine ??= createWorkerElk(factory).catch((cause: unknown) => toMainThread(cause));
    const current = await engine;
    try {
      return await current.layout(graph);
    } catch (error) {
      if (!(error instanceof ElkWorkerError)) throw toError(error);
      engine = toMainThread(error);
      return (await engine).layout(graph);
    }
  };
}

export const layoutWithElk = createElkLayout();
