// The canvas loaded on first use: the layout engine is large. Hosts wrap it in
// a suspense boundary with the fallback "Loading the graph…".
import { lazy } from "react";

export const LazyGraphCanvas = lazy(() => import("./SequenceGraphCanvas"));
