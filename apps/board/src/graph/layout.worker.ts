// The layout engine's worker: the engine's own message loop, served as a
// same-origin script of the asset table (no blob: or inline worker).
import "elkjs/lib/elk-worker.min.js";
