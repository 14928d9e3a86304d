// Building the app-wide telemetry client at boot, and the window-wide hooks.
import { homeDir, invoke } from "../bridge/native";
import {
  captureError,
  createTelemetryClient,
  disabledTelemetry,
  setAppTelemetry,
  type TelemetryClient,
  type TelemetryContext,
} from "./client";
import { telemetryEnabled } from "./consent";
import { parseDsn } from "./dsn";
import { boardVersion, buildIdSetting, telemetryDsnSetting } from "./build-settings";
import { rateGate } from "./rate-gate";

export interface TelemetrySetupOptions {
  dsn?: string;
  buildId?: string;
  version?: string;
  fetch?: typeof fetch;
}

const withoutTrailingSlash = (path: string) => path.replace(/[/\\]+$/, "");

export function telemetryContext(home: string, buildId: string, version: string): TelemetryContext {
  const homeRoot = withoutTrailingSlash(home);
  return {
    roots: { home: homeRoot, orlim: homeRoot === "" ? "" : `${homeRoot}/.orlim` },
    build: buildId,
    release: `orlim@${version}+${buildId}`,
  };
}

export async function setupTelemetry(options: TelemetrySetupOptions = {}): Promise<TelemetryClient> {
  const dsnText = (options.dsn ?? telemetryDsnSetting()).trim();
  const buildId = options.buildId ?? buildIdSetting();
  const [home, consent] = await Promise.all([
    homeDir().catch(() => ""),
    invoke("orlim_telemetry_consent").then(
      (reply) => (typeof reply === "string" ? reply : null),
      () => null,
    ),
  ]);
  const context = telemetryContext(home, buildId, options.version ?? boardVersion);

  let client: TelemetryClient = disabledTelemetry;
  if (telemetryEnabled(consent, dsnText !== "", buildId)) {
    const dsn = parseDsn(dsnText);
    if (!dsn.ok) console.warn(`orlim-telemetry: crash reporting disabled, malformed DSN (${dsn.error})`);
    else
      client = createTelemetryClient({
        dsn: dsn.value,
        context: { ...context, dsn: dsn.value },
        gate: rateGate(),
        ...(options.fetch ? { fetch: options.fetch } : {}),
      });
  }
  setAppTelemetry(client);

  if (context.roots.orlim !== "") {
    try {
      const { drainCrashReports } = await import("./crash-drain");
      await drainCrashReports(client, `${context.roots.orlim}/crash`);
    } catch {
      // The drain is best effort; the files stay for the next launch.
    }
  }
  return client;
}

// Returns a function that removes the two listeners.
export function installWindowErrorHooks(target: Window): () => void {
  const onError = (event: ErrorEvent) => {
    try {
      captureError(event.error ?? new Error(event.message || "window error"), "window.error");
    } catch {
      // Never let reporting raise another window error.
    }
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    try {
      captureError(event.reason, "window.unhandledrejection");
    } catch {
      // As above.
    }
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
