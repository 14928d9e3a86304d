// The layout engine in one script of the asset table. Started as a worker it runs
// the engine's own message loop (the script sees no document); imported on the
// main thread it publishes the same engine behind a worker-shaped object. Both
// paths load this one file, so the engine is shipped once.
import elkEngineScript from "elkjs/lib/elk-worker.min.js";
import { publishMainThreadEngine } from "./layout-engine-handle";

publishMainThreadEngine(elkEngineScript.Worker ?? elkEngineScript.default);
