// A telemetry client that records what it is handed, for tests.
import type { TelemetryClient } from "../client";
import type { Severity, TelemetryScope } from "../event";

export interface RecordedCapture {
  error: unknown;
  scope: TelemetryScope;
  severity: Severity;
  tags: Record<string, string>;
}

export interface RecordingTelemetry extends TelemetryClient {
  readonly captures: RecordedCapture[];
}

export function recordingTelemetry(): RecordingTelemetry {
  const captures: RecordedCapture[] = [];
  return {
    enabled: true,
    captures,
    capture(error, scope, severity = "error", tags = {}) {
      captures.push({ error, scope, severity, tags });
      return `event${captures.length}`;
    },
    flush: async () => {},
    wasAccepted: () => true,
  };
}
