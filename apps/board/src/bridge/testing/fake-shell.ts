// A typed stand-in for window.__ORLIM_SHELL__. Tests install it in place of
// the desktop shell and script native commands, files and programs on it.
import type { OrlimShell, ProgramOutput, ShellChannel, ShellEvent } from "../native";

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeRun {
  program: string;
  args: string[];
  env: Record<string, string> | undefined;
  cwd: string | undefined;
  timeoutMs: number | undefined;
  kind: string | undefined;
}

// A handler answers a call; throwing (a string or an error) refuses it.
export type FakeHandler = (args: Record<string, unknown>) => unknown;
export type FakeProgram = (run: FakeRun) => Partial<ProgramOutput> | Promise<Partial<ProgramOutput>>;
export type FakeSpawn = (run: FakeRun, send: (message: unknown) => void) => void;

const posixJoin = (parts: string[]): string => parts.filter((p) => p !== "").join("/").replace(/\/+/g, "/");

export class FakeShell {
  readonly calls: FakeCall[] = [];
  readonly files = new Map<string, string>();
  readonly dirs = new Set<string>();
  home = "/home/op";
  private readonly handlers = new Map<string, FakeHandler>();
  private readonly programs = new Map<string, FakeProgram>();
  private readonly spawns = new Map<string, FakeSpawn>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private readonly listeners = new Map<string, Map<number, (event: ShellEvent) => void>>();
  private nextId = 1;
  private listenFailure: string | null = null;

  constructor() {
    this.on("plugin:path|resolve_directory", ({ directory }) => {
      if (directory === "Home") return this.home;
      if (directory === "Temp") return "/tmp";
      throw `unknown directory: ${String(directory)}`;
    });
    this.on("plugin:path|join", ({ paths }) => posixJoin(paths as string[]));
    this.on("plugin:fs|read_text_file", ({ path }) => {
      const text = this.files.get(path as string);
      if (text === undefined) throw `failed to open file at path: ${String(path)} with error: No such file or directory`;
      return text;
    });
    this.on("plugin:fs|write_text_file", ({ path, contents }) => {
      this.files.set(path as string, contents as string);
      return null;
    });
    // Like the shell: a folder with something in it goes only with the recursive option.
    this.on("plugin:fs|remove", ({ path, options }) => {
      const target = path as string;
      const inside = (p: string) => p.startsWith(`${target}/`);
      const contents = [...this.files.keys(), ...this.dirs].filter(inside);
      if (contents.length > 0) {
        if ((options as { recursive?: unknown } | undefined)?.recursive !== true)
          throw `failed to remove path: ${target} with error: Directory not empty`;
        for (const p of contents) if (!this.files.delete(p)) this.dirs.delete(p);
      }
      if (!this.files.delete(target) && !this.dirs.delete(target))
        throw `failed to remove path: ${target} with error: No such file or directory`;
      return null;
    });
    this.on("plugin:fs|exists", ({ path }) => this.files.has(path as string) || this.dirs.has(path as string));
    this.on("plugin:fs|mkdir", ({ path }) => {
      this.dirs.add(path as string);
      return null;
    });
    this.on("plugin:fs|read_dir", ({ path }) => this.listDir(path as string));
    this.on("plugin:shell|execute", (args) => this.execute(args));
    this.on("plugin:shell|spawn", (args) => this.spawn(args));
  }

  // Answers a command (native or plug-in) with the handler's value.
  on(cmd: string, handler: FakeHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  // Answers a command with a fixed reply.
  reply(cmd: string, value: unknown): this {
    return this.on(cmd, () => value);
  }

  // Refuses a command with the shell's one error string.
  refuse(cmd: string, message: string): this {
    return this.on(cmd, () => {
      throw message;
    });
  }

  // What `plugin:shell|execute` of this program name answers.
  program(name: string, run: FakeProgram): this {
    this.programs.set(name, run);
    return this;
  }

  spawnable(name: string, run: FakeSpawn): this {
    this.spawns.set(name, run);
    return this;
  }

  failListen(message: string): this {
    this.listenFailure = message;
    return this;
  }

  file(path: string, text: string): this {
    this.files.set(path, text);
    return this;
  }

  dir(path: string): this {
    this.dirs.add(path);
    return this;
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  // The programs executed so far, in order.
  runs(): FakeRun[] {
    return this.callsOf("plugin:shell|execute").map(toRun);
  }

  listening(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  // Delivers an event to the page's listeners, as native code's emit does.
  emit(event: string, payload: unknown): void {
    for (const [id, callback] of this.listeners.get(event) ?? []) callback({ event, id, payload });
  }

  install(): this {
    window.__ORLIM_SHELL__ = this.asShell();
    return this;
  }

  uninstall(): void {
    delete window.__ORLIM_SHELL__;
  }

  private asShell(): OrlimShell {
    return {
      isDesktop: true,
      invoke: (cmd, args = {}) => this.invoke(cmd, args),
      channel: (onMessage) => this.channel(onMessage),
      listen: (event, callback) => this.listen(event, callback),
      unlisten: (event, id) => {
        this.listeners.get(event)?.delete(id);
        return this.invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => null);
      },
    };
  }

  private async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) {
      if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") return this.nextId++;
      throw `command ${cmd} not found`;
    }
    const answer = await handler(args);
    // The shell sends a file's text through the read's channel in parts and answers how many.
    if (cmd === "plugin:fs|read_text_file" && typeof args.onPart === "number" && typeof answer === "string") {
      const parts = answer.match(/[^]{1,1000}/g) ?? [];
      for (const part of parts) this.channels.get(args.onPart)?.(part);
      return parts.length;
    }
    return answer;
  }

  private channel(onMessage: (message: unknown) => void): ShellChannel {
    const id = this.nextId++;
    this.channels.set(id, onMessage);
    return { id, close: () => this.channels.delete(id) };
  }

  private async listen(event: string, callback: (event: ShellEvent) => void): Promise<() => unknown> {
    this.calls.push({ cmd: "plugin:event|listen", args: { event } });
    if (this.listenFailure !== null) throw this.listenFailure;
    const id = this.nextId++;
    if (!this.listeners.has(event)) this.listeners.set(event, new Map());
    this.listeners.get(event)?.set(id, callback);
    return () => {
      this.listeners.get(event)?.delete(id);
      this.calls.push({ cmd: "plugin:event|unlisten", args: { event, eventId: id } });
    };
  }

  private async execute(args: Record<string, unknown>): Promise<ProgramOutput> {
    const run = toRun(args);
    const program = this.programs.get(run.program);
    if (!program) throw `program not allowed: ${run.program}`;
    const out = await program(run);
    return { code: 0, signal: null, stdout: "", stderr: "", timedOutAfterMs: null, handedOverAfterMs: null, ...out };
  }

  private spawn(args: Record<string, unknown>): number {
    const run = toRun(args);
    const start = this.spawns.get(run.program);
    if (!start) throw `program not allowed: ${run.program}`;
    const id = args.onEvent as number;
    const pid = this.nextId++;
    // Lines arrive after the pid, as they do from the real shell.
    queueMicrotask(() => start(run, (message) => this.channels.get(id)?.(message)));
    return pid;
  }

  private listDir(path: string): unknown[] {
    const prefix = path.endsWith("/") ? path : `${path}/`;
    const names = new Map<string, boolean>();
    for (const file of this.files.keys())
      if (file.startsWith(prefix) && !file.slice(prefix.length).includes("/")) names.set(file.slice(prefix.length), true);
    for (const dir of this.dirs)
      if (dir.startsWith(prefix) && dir.length > prefix.length && !dir.slice(prefix.length).includes("/"))
        names.set(dir.slice(prefix.length), false);
    if (names.size === 0 && !this.dirs.has(path))
      throw `failed to read directory at path: ${path} with error: No such file or directory`;
    return [...names].map(([name, isFile]) => ({ name, isFile, isDirectory: !isFile, isSymlink: false }));
  }
}

function toRun(args: Record<string, unknown>): FakeRun {
  const options = (args.options ?? {}) as { env?: Record<string, string>; cwd?: string; timeoutMs?: number; kind?: string };
  return {
    program: args.program as string,
    args: (args.args as string[] | undefined) ?? [],
    env: options.env,
    cwd: options.cwd,
    timeoutMs: options.timeoutMs,
    kind: options.kind,
  };
}

// Installs a fresh fake shell; pair with `uninstall()` in afterEach.
export function installFakeShell(): FakeShell {
  return new FakeShell().install();
}
