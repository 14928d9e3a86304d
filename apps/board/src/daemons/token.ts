// The daemon token: a secret from the Orlim home's daemon-token file. It is
// never logged or shown.
import { requireBackendHome } from "../backend/home";
import { joinPath, readTextFile } from "../bridge/native";

let current: string | null = null;

// Any failure (a home problem, a missing file, a read outside the scope) gives null.
export async function readDaemonToken(): Promise<string | null> {
  try {
    const home = await requireBackendHome();
    const text = (await readTextFile(await joinPath(home.hostDir, "daemon-token"))).trim();
    return text === "" ? null : text;
  } catch {
    return null;
  }
}

export async function loadDaemonToken(): Promise<void> {
  current = await readDaemonToken();
}

export function currentDaemonToken(): string | null {
  return current;
}

// Reads the file again and tells whether the token changed.
export async function rereadDaemonToken(previous: string | null): Promise<boolean> {
  current = await readDaemonToken();
  return current !== previous;
}
