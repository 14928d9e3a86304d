// The board's own update, over the shell's updater, resources and process plug-ins.
import { hasStrings, isObject } from "../../bridge/guards";
import { invoke, openChannel } from "../../bridge/native";
import { err, errorMessage, ok, toError, type Result } from "../../bridge/result";
import { reportUpdateFailure } from "../../telemetry/reporters";

export interface AppUpdateOffer {
  version: string;
  currentVersion: string;
  notes: string;
  handle: number;
}

export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export type ApplyStage = "downloading" | "installing" | "relaunching";

export interface ApplyFailure {
  stage: ApplyStage;
  message: string;
}

/** The plug-in commands the update uses; tests put a fake in their place. */
export interface UpdaterPlugin {
  check(): Promise<unknown>;
  download(handle: number, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(handle: number): Promise<void>;
  close(handle: number): Promise<void>;
  restart(): Promise<void>;
}

function toDownloadEvent(message: unknown): DownloadEvent | null {
  if (!isObject(message)) return null;
  const payload = isObject(message.payload) ? message.payload : {};
  switch (message.event) {
    case "Started":
      return { event: "Started", contentLength: typeof payload.contentLength === "number" ? payload.contentLength : null };
    case "Progress":
      return { event: "Progress", chunkLength: typeof payload.chunkLength === "number" ? payload.chunkLength : 0 };
    case "Finished":
      return { event: "Finished" };
    default:
      return null;
  }
}

export const shellUpdater: UpdaterPlugin = {
  check: () => invoke("plugin:updater|check", {}),
  async download(handle, onEvent) {
    const channel = openChannel((message) => {
      const event = toDownloadEvent(message);
      if (event) onEvent(event);
    });
    try {
      await invoke("plugin:updater|download", { rid: handle, onEvent: channel.id });
    } finally {
      channel.close();
    }
  },
  install: async (handle) => {
    await invoke("plugin:updater|install", { rid: handle });
  },
  close: async (handle) => {
    await invoke("plugin:resources|close", { rid: handle });
  },
  restart: async () => {
    await invoke("plugin:process|restart", {});
  },
};

/** Relaunches the application through the process plug-in. */
export function relaunchApp(plugin: UpdaterPlugin = shellUpdater): Promise<void> {
  return plugin.restart();
}

function offerOf(reply: unknown): AppUpdateOffer | null | Error {
  if (reply === null || reply === undefined) return null;
  if (!isObject(reply) || !hasStrings(reply, "version", "currentVersion") || typeof reply.rid !== "number") {
    return new Error("the updater answered an unrecognised update");
  }
  return { version: reply.version, currentVersion: reply.currentVersion, notes: typeof reply.body === "string" ? reply.body : "", handle: reply.rid };
}

/** An offer, or null when this build is the newest. */
export async function checkAppUpdate(plugin: UpdaterPlugin = shellUpdater): Promise<Result<AppUpdateOffer | null>> {
  try {
    const offer = offerOf(await plugin.check());
    if (offer instanceof Error) throw offer;
    return ok(offer);
  } catch (failure) {
    reportUpdateFailure("check", failure);
    return err(toError(failure));
  }
}

export interface ApplyCallbacks {
  onProgress: (received: number, total: number | null) => void;
  onInstalling: () => void;
}

type Step = { stage: ApplyStage; report: string; run: () => Promise<void> };

/** Downloads, installs and relaunches; the first step that fails names its stage. */
export async function downloadAndInstall(
  offer: AppUpdateOffer,
  { onProgress, onInstalling }: ApplyCallbacks,
  plugin: UpdaterPlugin = shellUpdater,
): Promise<Result<void, ApplyFailure>> {
  let received = 0;
  let total: number | null = null;
  const steps: Step[] = [
    {
      stage: "downloading",
      report: "download",
      run: () =>
        plugin.download(offer.handle, (event) => {
          if (event.event === "Started") {
            total = event.contentLength;
            received = 0;
          } else if (event.event === "Progress") {
            received += event.chunkLength;
          }
          onProgress(received, total);
        }),
    },
    {
      stage: "installing",
      report: "install",
      run: () => {
        onInstalling();
        return plugin.install(offer.handle);
      },
    },
    { stage: "relaunching", report: "relaunch", run: () => relaunchApp(plugin) },
  ];
  for (const step of steps) {
    try {
      await step.run();
    } catch (failure) {
      reportUpdateFailure(step.report, failure);
      return err({ stage: step.stage, message: errorMessage(failure) });
    }
  }
  return ok(undefined);
}

/** Releases the downloaded bytes and the update; a failure is only logged. */
export async function releaseUpdate(offer: AppUpdateOffer, plugin: UpdaterPlugin = shellUpdater): Promise<void> {
  try {
    await plugin.close(offer.handle);
  } catch (error) {
    console.error("board: releasing the update handle failed", error);
  }
}
