// Build settings the telemetry reads, fixed when the interface is built.
import packageJson from "../../package.json";

// The report address; empty unless the build configures one, so that
// nothing is sent by default.
export function telemetryDsnSetting(): string {
  const value: unknown = import.meta.env.VITE_BOARD_TELEMETRY_DSN;
  return typeof value === "string" ? value.trim() : "";
}

// The short source revision, or "dev" for a development build. The web build
// always sets one (it fails without a revision or a given id).
export function buildIdSetting(): string {
  const value: unknown = import.meta.env.VITE_BOARD_BUILD_ID;
  return typeof value === "string" ? value.trim() : "";
}

export const boardVersion: string = packageJson.version;
