// Sends the crash files the native side wrote and tidies their folder. A
// file goes only once the service has accepted its report, or when it is broken.
import { readDir, readTextFile, removeFile } from "../bridge/native";
import { hasStrings } from "../bridge/guards";
import type { TelemetryClient } from "./client";

export const CRASH_RETENTION_MS = 336 * 60 * 60 * 1000;
export const MAX_CRASH_FILES_PER_LAUNCH = 10;
export const nativeShellSurface = "board-native";

export interface CrashFile {
  location: string;
  message: string;
  thread: string;
  version: string;
}

export interface CrashDrainResult {
  reported: string[];
  expired: string[];
  discarded: string[];
  kept: string[];
}

export interface CrashDrainOps {
  list(dir: string): Promise<string[]>;
  read(path: string): Promise<string>;
  remove(path: string): Promise<void>;
  now(): number;
}

export class NativeCrash extends Error {
  override name = "NativeCrash";
}

export function crashError(file: CrashFile): NativeCrash {
  const error = new NativeCrash(`${file.message} (thread ${file.thread}, shell ${file.version})`);
  // The crash's place in the native source is its only frame and its fingerprint.
  error.stack = `NativeCrash: ${error.message}\n    at panic (${file.location})`;
  return error;
}

const defaultOps: CrashDrainOps = {
  list: async (dir) => (await readDir(dir)).filter((e) => e.isFile).map((e) => e.name),
  read: readTextFile,
  remove: removeFile,
  now: Date.now,
};

function parseCrashFile(text: string): CrashFile | null {
  try {
    const value: unknown = JSON.parse(text);
    return hasStrings(value, "message", "location", "thread", "version") ? value : null;
  } catch {
    return null;
  }
}

export async function drainCrashReports(
  client: TelemetryClient,
  dir: string,
  overrides: Partial<CrashDrainOps> = {},
): Promise<CrashDrainResult> {
  const ops = { ...defaultOps, ...overrides };
  const result: CrashDrainResult = { reported: [], expired: [], discarded: [], kept: [] };
  const pathOf = (name: string) => `${dir}/${name}`;
  const removeQuietly = (name: string) => ops.remove(pathOf(name)).catch(() => undefined);

  let names: string[];
  try {
    names = (await ops.list(dir)).filter((n) => n.endsWith(".json")).sort();
  } catch {
    return result;
  }

  const oldest = ops.now() - CRASH_RETENTION_MS;
  const fresh: string[] = [];
  for (const name of names) {
    const stamp = /^\d+/.exec(name);
    if (stamp && Number(stamp[0]) < oldest) result.expired.push(name);
    else fresh.push(name);
  }
  await Promise.all(result.expired.map(removeQuietly));

  if (!client.enabled) {
    result.kept = fresh;
    return result;
  }

  const later = fresh.slice(0, Math.max(0, fresh.length - MAX_CRASH_FILES_PER_LAUNCH));
  const now = fresh.slice(later.length);
  const texts = await Promise.allSettled(now.map((name) => ops.read(pathOf(name))));

  const unreadable: string[] = [];
  const captured: { name: string; eventId: string }[] = [];
  const refused: string[] = [];
  now.forEach((name, i) => {
    const text = texts[i];
    if (!text || text.status === "rejected") {
      unreadable.push(name);
      return;
    }
    const file = parseCrashFile(text.value);
    if (!file) {
      result.discarded.push(name);
      return;
    }
    const eventId = client.capture(crashError(file), { app: "board", surface: nativeShellSurface, command: "panic" }, "fatal");
    if (eventId === null) refused.push(name);
    else captured.push({ name, eventId });
  });

  await client.flush(2000);
  for (const { name, eventId } of captured) {
    if (client.wasAccepted(eventId)) result.reported.push(name);
    else refused.push(name);
  }
  await Promise.all([...result.reported, ...result.discarded].map(removeQuietly));
  result.kept = [...later, ...refused, ...unreadable];
  return result;
}
