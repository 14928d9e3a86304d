// The page's only way into the desktop shell: native commands, plug-in
// commands, events and channels over window.__ORLIM_SHELL__.
import { errorMessage } from "./result";

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellChannel {
  id: number;
  close(): void;
}

export interface OrlimShell {
  isDesktop: boolean;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): ShellChannel;
  listen(event: string, callback: (event: ShellEvent) => void): Promise<() => unknown>;
  unlisten(event: string, id: number): unknown;
}

declare global {
  interface Window {
    __ORLIM_SHELL__?: OrlimShell;
  }
}

// A refused call: the message is the shell's own error text.
export class BridgeError extends Error {
  override name = "BridgeError";
}

const noShell = "the desktop shell is not available";

function shell(): OrlimShell | undefined {
  return typeof window === "undefined" ? undefined : window.__ORLIM_SHELL__;
}

export function isDesktop(): boolean {
  return shell()?.isDesktop === true;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const s = shell();
  if (!s) throw new BridgeError(noShell);
  try {
    return (await s.invoke(cmd, args)) as T;
  } catch (error) {
    throw new BridgeError(errorMessage(error));
  }
}

// Resolves to a function that ends the subscription; calling it twice is harmless.
export async function listenEvent<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<() => void> {
  const s = shell();
  if (!s) throw new BridgeError(noShell);
  let stop: () => unknown;
  try {
    stop = await s.listen(event, handler as (event: ShellEvent) => void);
  } catch (error) {
    throw new BridgeError(errorMessage(error));
  }
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    try {
      void Promise.resolve(stop()).catch(() => undefined);
    } catch {
      // Unlistening is best effort.
    }
  };
}

export function openChannel(onMessage: (message: unknown) => void): ShellChannel {
  const s = shell();
  if (!s) throw new BridgeError(noShell);
  return s.channel(onMessage);
}

// Files and paths, through the fs and path plug-ins (the shell's scopes apply).

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export async function homeDir(): Promise<string> {
  return expectString(await invoke("plugin:path|resolve_directory", { directory: "Home" }), "home folder");
}

export async function joinPath(...paths: string[]): Promise<string> {
  return expectString(await invoke("plugin:path|join", { paths }), "joined path");
}

/**
 * A file's text. It comes through a channel in parts, each a task of its own,
 * rather than as one reply, which held the page for as long as a 4 MiB report
 * took to arrive; the answer counts the parts, which all arrive before it.
 */
export async function readTextFile(path: string): Promise<string> {
  const parts: unknown[] = [];
  const channel = openChannel((part) => parts.push(part));
  try {
    const count = await invoke("plugin:fs|read_text_file", { path, onPart: channel.id });
    if (count !== parts.length || !parts.every((part) => typeof part === "string")) throw new BridgeError("the shell answered no file text");
    return parts.join("");
  } finally {
    channel.close();
  }
}

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, contents });
}

/** Removes a file, or with `recursive` a folder and everything in it. */
export async function removeFile(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|remove", options.recursive ? { path, options: { recursive: true } } : { path });
}

export async function pathExists(path: string): Promise<boolean> {
  return (await invoke("plugin:fs|exists", { path })) === true;
}

/** A folder's entries; `stopped` says why a longer listing holds only its first entries. */
export interface DirListing {
  entries: DirEntry[];
  stopped: string | null;
}

function dirEntries(list: unknown[]): DirEntry[] {
  return list
    .filter(
      (e): e is Record<string, unknown> =>
        typeof e === "object" && e !== null && typeof (e as Record<string, unknown>).name === "string",
    )
    .map((e) => ({
      name: e.name as string,
      isDirectory: e.isDirectory === true,
      isFile: e.isFile === true,
      isSymlink: e.isSymlink === true,
    }));
}

/** The native side answers the entries, or, for a folder over its limit, the first ones and why it stopped. */
export async function readDirListing(path: string): Promise<DirListing> {
  const reply = await invoke("plugin:fs|read_dir", { path });
  if (Array.isArray(reply)) return { entries: dirEntries(reply), stopped: null };
  if (typeof reply === "object" && reply !== null) {
    const { entries, stopped } = reply as Record<string, unknown>;
    if (Array.isArray(entries) && typeof stopped === "string") return { entries: dirEntries(entries), stopped };
  }
  throw new BridgeError("plugin:fs|read_dir answered an unrecognised reply");
}

/** The entries listed; a listing that stopped at its limit gives its first entries (the rest come once these are gone). */
export async function readDir(path: string): Promise<DirEntry[]> {
  return (await readDirListing(path)).entries;
}

export async function makeDir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options });
}

// Programs, through the shell plug-in and its allow-list.

export interface ProgramOptions {
  env?: Record<string, string>;
  cwd?: string;
  /**
   * How long the run may take before the shell ends it, with what it started
   * (the shell caps it); for a launch, how long the launcher is waited for.
   */
  timeoutMs?: number;
  /** A launch that hands over: a launcher still running at `timeoutMs` is left running, and the call answers. */
  kind?: "launch";
  /** A run that streams its lines (spawned): ended after this long without output. */
  idleMs?: number;
}

export interface ProgramOutput {
  code: number | null;
  signal: number | null;
  stdout: string;
  stderr: string;
  /** Set when the shell ended the run at its time limit: the limit it held it to, in ms. */
  timedOutAfterMs: number | null;
  /** Set when a launch still ran at its limit and was left running (it has handed over), in ms. */
  handedOverAfterMs: number | null;
}

export type ProcessEvent =
  | { kind: "stdout"; line: string }
  | { kind: "stderr"; line: string }
  | { kind: "terminated"; code: number | null; signal: number | null }
  | { kind: "error"; message: string };

const numberOrNull = (v: unknown): number | null => (typeof v === "number" ? v : null);

export async function executeProgram(
  program: string,
  args: readonly string[],
  options: ProgramOptions = {},
): Promise<ProgramOutput> {
  const reply = await invoke("plugin:shell|execute", { program, args: [...args], options });
  if (typeof reply !== "object" || reply === null)
    throw new BridgeError("plugin:shell|execute answered an unrecognised reply");
  const r = reply as Record<string, unknown>;
  return {
    code: numberOrNull(r.code),
    signal: numberOrNull(r.signal),
    stdout: typeof r.stdout === "string" ? r.stdout : "",
    stderr: typeof r.stderr === "string" ? r.stderr : "",
    timedOutAfterMs: numberOrNull(r.timedOutAfterMs),
    handedOverAfterMs: numberOrNull(r.handedOverAfterMs),
  };
}

function toProcessEvent(message: unknown): ProcessEvent | null {
  if (typeof message !== "object" || message === null) return null;
  const { event, payload } = message as { event?: unknown; payload?: unknown };
  switch (event) {
    case "Stdout":
      return { kind: "stdout", line: String(payload ?? "") };
    case "Stderr":
      return { kind: "stderr", line: String(payload ?? "") };
    case "Terminated": {
      const p = (typeof payload === "object" && payload !== null ? payload : {}) as Record<string, unknown>;
      return { kind: "terminated", code: numberOrNull(p.code), signal: numberOrNull(p.signal) };
    }
    case "Error":
      return { kind: "error", message: String(payload ?? "") };
    default:
      return null;
  }
}

// Starts a program and resolves with its pid once it runs; its lines and its
// end arrive through `onEvent`.
export async function spawnProcess(
  program: string,
  args: readonly string[],
  options: ProgramOptions,
  onEvent: (event: ProcessEvent) => void,
): Promise<number> {
  const channel = openChannel((message) => {
    const event = toProcessEvent(message);
    if (!event) return;
    if (event.kind === "terminated") channel.close();
    onEvent(event);
  });
  try {
    const pid = await invoke("plugin:shell|spawn", { program, args: [...args], options, onEvent: channel.id });
    return typeof pid === "number" ? pid : 0;
  } catch (error) {
    channel.close();
    throw error;
  }
}

// Opening things with the system.

export async function openUrl(url: string): Promise<void> {
  await invoke("orlim_open_url", { url });
}

// A base address from a build setting: trimmed, without trailing slashes.
export function configuredUrl(setting: string | undefined | null, fallback: string): string {
  const value = (setting ?? "").trim().replace(/\/+$/, "");
  return value === "" ? fallback : value;
}

function expectString(value: unknown, what: string): string {
  if (typeof value !== "string") throw new BridgeError(`the shell answered no ${what}`);
  return value;
}
