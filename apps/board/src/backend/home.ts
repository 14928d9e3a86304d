// Where the orchestrator lives: natively under the user's home folder, or
// inside a WSL distribution as the native bridge reports it.
import { homeDir, invoke, joinPath } from "../bridge/native";
import { hasStrings } from "../bridge/guards";
import { memoise } from "../bridge/memo";
import { err, ok, type Result } from "../bridge/result";
import { linuxToUncPath, type WslBridge } from "./wsl-paths";

export type BackendHome =
  | { mode: "native"; hostDir: string; cliDir: string }
  | { mode: "wsl"; hostDir: string; cliDir: string; bridge: WslBridge };

export type HomeProblem =
  | { kind: "unavailable"; reason: string }
  | { kind: "homeMissing"; distro: string; linuxHome: string; windowsHome: string }
  | { kind: "unrecognised" };

export type WslBridgeRecord =
  | { kind: "notWindows" }
  | { kind: "unavailable"; reason: string }
  | { kind: "homeMissing" | "ready"; distro: string; linuxHome: string; windowsHome: string };

export function isBridgeRecord(value: unknown): value is WslBridgeRecord {
  if (!hasStrings(value, "kind")) return false;
  switch (value.kind) {
    case "notWindows":
      return true;
    case "unavailable":
      return hasStrings(value, "reason");
    case "homeMissing":
    case "ready":
      return hasStrings(value, "distro", "linuxHome", "windowsHome");
    default:
      return false;
  }
}

// Rejects only when the native home folder cannot be read or joined.
export async function resolveBackendHome(): Promise<Result<BackendHome, HomeProblem>> {
  let reply: unknown;
  try {
    reply = await invoke("orlim_wsl_bridge");
  } catch {
    // Outside Windows, or outside the desktop shell: the orchestrator is native.
    reply = { kind: "notWindows" };
  }
  if (!isBridgeRecord(reply)) return err({ kind: "unrecognised" });
  switch (reply.kind) {
    case "ready": {
      const { distro, linuxHome, windowsHome } = reply;
      return ok({ mode: "wsl", hostDir: windowsHome, cliDir: linuxHome, bridge: { distro, linuxHome, windowsHome } });
    }
    case "homeMissing":
      return err({ kind: "homeMissing", distro: reply.distro, linuxHome: reply.linuxHome, windowsHome: reply.windowsHome });
    case "unavailable":
      return err({ kind: "unavailable", reason: reply.reason });
    case "notWindows": {
      const dir = await joinPath(await homeDir(), ".orlim");
      return ok({ mode: "native", hostDir: dir, cliDir: dir });
    }
  }
}

const shared = memoise(resolveBackendHome);

// The memoised home shared by the whole interface. A problem stays until a
// refresh; a rejected resolution is forgotten.
export function backendHome(): Promise<Result<BackendHome, HomeProblem>> {
  return shared.get();
}

export const currentBackendHome = backendHome;

export function refreshBackendHome(): Promise<Result<BackendHome, HomeProblem>> {
  return shared.refresh();
}

export async function requireBackendHome(): Promise<BackendHome> {
  const home = await backendHome();
  if (!home.ok) throw new Error(homeProblemText(home.error));
  return home.value;
}

export function homeProblemText(problem: HomeProblem): string {
  switch (problem.kind) {
    case "unavailable":
      return `Orlim is running in WSL mode, and could not reach a WSL2 distro: ${problem.reason}. Set ORLIM_WSL_DISTRO to name the distro your orlim backend is installed in.`;
    case "homeMissing":
      return `Orlim is running in WSL mode against the "${problem.distro}" distro. It reports its orlim home as ${problem.linuxHome}, but Windows cannot open that directory at ${problem.windowsHome}. Install orlim inside the distro, or set ORLIM_WSL_DISTRO to the one it is installed in.`;
    case "unrecognised":
      return "Orlim is running in WSL mode, and the WSL bridge answered something it does not recognise. The app and its own native shell are of different versions; reinstall the app.";
  }
}

// A path an orchestrator program reported, as the board can open it. Never fails.
export async function toHostPath(path: string): Promise<string> {
  try {
    const home = await backendHome();
    if (!home.ok || home.value.mode !== "wsl") return path;
    return linuxToUncPath(path, home.value.bridge) ?? path;
  } catch {
    return path;
  }
}
