export * from "./client";
export * from "./consent";
export * from "./dsn";
export * from "./event";
export * from "./envelope";
export * from "./rate-gate";
export * from "./redact";
export * from "./stack";
export * from "./reporters";
export * from "./setup";
export * from "./build-settings";
// The drain itself is loaded on demand by setupTelemetry.
export type { CrashDrainResult, CrashFile, CrashDrainOps } from "./crash-drain";
