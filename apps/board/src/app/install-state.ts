// Whether the orchestrator's command-line tool is installed, and how its
// version compares with the one the board carries.
import { backendHome } from "../backend/home";
import { hasStrings, isObject } from "../bridge/guards";
import { joinPath, pathExists } from "../bridge/native";
import { isNewerVersion } from "../bridge/versions";
import { runCli } from "../cli/run";
import { setupCommands } from "./setup-commands";

/** A tool's `version --json` report; only these two members are read. */
export interface VersionInfo {
  product: string;
  contract: string;
}

export type CliInstallStateKind = "missing" | "unknown" | "stale" | "ahead" | "current";

export interface CliInstallState {
  state: CliInstallStateKind;
  installed: VersionInfo | null;
  bundled: VersionInfo | null;
}

export function isVersionInfo(value: unknown): value is VersionInfo {
  return isObject(value) && hasStrings(value, "product", "contract");
}

/** The report on the last line of the text, or null. */
export function parseVersionInfo(text: string | null | undefined): VersionInfo | null {
  if (text == null || text.trim() === "") return null;
  const last = text.trim().split("\n").at(-1) ?? "";
  try {
    const value: unknown = JSON.parse(last);
    return isVersionInfo(value) ? value : null;
  } catch {
    return null;
  }
}

/** The state of an installation whose marker is present. */
export function classifyInstall(installed: VersionInfo | null, bundled: VersionInfo | null): CliInstallState {
  if (installed === null || bundled === null) return { state: "unknown", installed, bundled };
  const state = isNewerVersion(bundled.product, installed.product)
    ? "stale"
    : isNewerVersion(installed.product, bundled.product)
      ? "ahead"
      : "current";
  return { state, installed, bundled };
}

export const setupMarkerName = "setup-complete";

/** Whether the tool's setup left its marker in the Orlim home. Never rejects. */
export async function isSetupComplete(): Promise<boolean> {
  try {
    const home = await backendHome();
    if (!home.ok) return false;
    return await pathExists(await joinPath(home.value.hostDir, setupMarkerName));
  } catch {
    return false;
  }
}

export const setupMarkerExists = isSetupComplete;

/** The installed tool's report text, or null when the run failed. */
export async function readInstalledVersion(): Promise<string | null> {
  const run = await runCli("orlim", ["version", "--json"]);
  return run.code === 0 ? run.stdout : null;
}

export async function readBundledVersion(commands = setupCommands): Promise<VersionInfo | null> {
  try {
    return parseVersionInfo(await commands.bundledVersion());
  } catch {
    return null;
  }
}

export async function cliInstallState(
  readInstalled: () => Promise<string | null> = readInstalledVersion,
  readBundled: () => Promise<VersionInfo | null> = readBundledVersion,
): Promise<CliInstallState> {
  if (!(await isSetupComplete())) return { state: "missing", installed: null, bundled: null };
  const [installed, bundled] = await Promise.all([
    readInstalled().then(parseVersionInfo, () => null),
    readBundled().catch(() => null),
  ]);
  return classifyInstall(installed, bundled);
}

/** Whether the board carries an installable tool; rejects when the shell cannot say. */
export function hasBundledCliPayload(commands = setupCommands): Promise<boolean> {
  return commands.hasBundledCli();
}
