// Turning a captured failure into the event that is sent.
import { errorMessage } from "../bridge/result";
import { cleanText, truncateText, type TelemetryRoots } from "./redact";
import { parseStack, type StackFrame } from "./stack";

export type Severity = "fatal" | "error" | "warning";

export interface TelemetryScope {
  app: "board";
  surface: string;
  command?: string;
}

export interface TelemetryEvent {
  type: string;
  value: string;
  severity: Severity;
  frames: StackFrame[];
  scope: TelemetryScope;
  tags: Record<string, string>;
}

const maxCauses = 3;
const reservedTags = new Set(["app", "surface", "command"]);

export function errorType(error: unknown): string {
  return error instanceof Error ? error.name || "Error" : "NonError";
}

function describeValue(error: unknown, roots: TelemetryRoots): string {
  const parts = [cleanText(errorMessage(error), roots)];
  let current = error;
  for (let i = 0; i < maxCauses && current instanceof Error && current.cause !== undefined; i++) {
    const cause: unknown = current.cause;
    parts.push(`${errorType(cause)}: ${cleanText(errorMessage(cause), roots)}`);
    current = cause;
  }
  return truncateText(parts.join(" <- caused by "), 500);
}

export function cleanTags(tags: Record<string, string>, roots: TelemetryRoots): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, raw] of Object.entries(tags)) {
    if (key.length > 32 || !/^[A-Za-z0-9._:-]+$/.test(key) || reservedTags.has(key)) continue;
    const value = cleanText(String(raw), roots).replace(/\s+/g, " ").trim();
    if (value !== "") out[key] = truncateText(value, 200);
  }
  return out;
}

export function buildEvent(
  error: unknown,
  scope: TelemetryScope,
  severity: Severity,
  tags: Record<string, string>,
  roots: TelemetryRoots,
): TelemetryEvent {
  const stack = error instanceof Error && typeof error.stack === "string" ? error.stack : "";
  const cleanScope: TelemetryScope = { app: scope.app, surface: scope.surface };
  if (scope.command !== undefined) cleanScope.command = cleanText(scope.command, roots);
  return {
    type: errorType(error),
    value: describeValue(error, roots),
    severity,
    frames: error instanceof Error ? parseStack(stack, roots) : [],
    scope: cleanScope,
    tags: cleanTags(tags, roots),
  };
}

// Groups reports by kind and by the place they were raised.
export function eventFingerprint(event: Pick<TelemetryEvent, "type" | "frames">): string {
  const frame = event.frames.find((f) => f.in_app) ?? event.frames[0];
  if (!frame) return `${event.type}|no-frames`;
  return `${event.type}|${frame.filename}:${frame.lineno ?? 0}:${frame.colno ?? 0}`;
}
