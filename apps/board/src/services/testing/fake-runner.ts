// A typed stand-in for the program runner. It is the real runner over an
// in-memory host, so the --out exchange, the error texts and the report
// decoding are the ones the board uses; only the programs are scripted.
import { ok } from "../../bridge/result";
import { createCliHost } from "../../cli/host";
import { createCliRunner, type CliRunner } from "../../cli/run";
import { setCliRunner } from "../runner";

export interface ProgramCall {
  app: string;
  // The arguments as the client passed them; the runner's own "--out <file>" is taken off.
  args: string[];
  contextId: string | undefined;
  // Whether the runner asked for the report in a file.
  out: boolean;
}

export interface ScriptedRun {
  // Null: the program did not start. Default 0.
  code?: number | null;
  stdout?: string;
  stderr?: string;
  // What the program writes into its --out file (nothing when absent).
  out?: string;
  // The shell ended the run at this limit (ms): the program did not answer.
  timedOutAfterMs?: number;
}

export type ProgramScript = (call: ProgramCall) => ScriptedRun | Promise<ScriptedRun>;

const home = "/home/op/.orlim";
const appOf = (program: string) => (program === "orlim" ? "orlim" : program.replace(/^orlim-/, ""));

/** A report printed on the last stdout line, after a human line. */
export const printed = (report: unknown, extra: Omit<ScriptedRun, "stdout"> = {}): ScriptedRun => ({
  ...extra,
  stdout: `working…\n${JSON.stringify(report)}\n`,
});

/** A report written to the --out file. */
export const written = (report: unknown, extra: Omit<ScriptedRun, "out"> = {}): ScriptedRun => ({
  ...extra,
  out: JSON.stringify(report),
});

export class FakeCliRunner {
  readonly calls: ProgramCall[] = [];
  readonly runner: CliRunner;
  private readonly scripts = new Map<string, ProgramScript>();
  /** Applied to every scripted answer before the runner sees it (a test that spoils reports). */
  rewrite: ((call: ProgramCall, run: ScriptedRun) => ScriptedRun) | null = null;
  private readonly files = new Map<string, string>();
  private uuid = 0;

  constructor() {
    const host = createCliHost({
      invoke: (async (cmd: string) => {
        if (cmd === "orlim_root") return "/src/orlim";
        if (cmd === "orlim_use_binaries") return true;
        if (cmd === "orlim_platform") return "linux";
        throw `command ${cmd} not found`;
      }) as CliHostInvoke,
      resolveHome: async () => ok({ mode: "native", hostDir: home, cliDir: home }),
      joinPath: async (...parts: string[]) => parts.join("/"),
      pathExists: async () => true,
      randomUUID: () => `00000000-0000-4000-8000-${String(++this.uuid).padStart(12, "0")}`,
      readTextFile: async (path: string) => {
        const text = this.files.get(path);
        if (text === undefined) throw `failed to open file at path: ${path} with error: No such file or directory`;
        return text;
      },
      writeTextFile: async (path: string, contents: string) => {
        this.files.set(path, contents);
      },
      removeFile: async (path: string) => {
        this.files.delete(path);
      },
      execute: async (program, args, options) => this.execute(program, args, options?.env?.ORLIM_CONTEXT),
    });
    this.runner = createCliRunner(host);
  }

  /** Scripts an app (as the clients name it: "sequence", "orlim", ...). */
  on(app: string, script: ProgramScript): this {
    this.scripts.set(app, script);
    return this;
  }

  /** Wraps an app's script: `wrap` sees each call and may hand it on to the script as it was. */
  around(app: string, wrap: (call: ProgramCall, next: ProgramScript) => ScriptedRun | Promise<ScriptedRun>): this {
    const inner = this.scripts.get(app) ?? (() => ({ code: 2, stderr: `no script for ${app}` }));
    return this.on(app, (call) => wrap(call, inner));
  }

  /** Scripts an app with one fixed answer. */
  answer(app: string, run: ScriptedRun): this {
    return this.on(app, () => run);
  }

  last(): ProgramCall | undefined {
    return this.calls.at(-1);
  }

  argsOf(app: string): string[][] {
    return this.calls.filter((c) => c.app === app).map((c) => c.args);
  }

  /** What a file the runner wrote holds now (a staged text, while its program runs). */
  textOf(path: string): string | undefined {
    return this.files.get(path);
  }

  /** Temporary files left behind (the runner removes every one it made). */
  leftovers(): string[] {
    return [...this.files.keys()];
  }

  /** Makes this the runner the clients use; returns the undo. */
  install(): () => void {
    return setCliRunner(this.runner);
  }

  private async execute(program: string, argv: readonly string[], contextId: string | undefined) {
    const app = appOf(program);
    const outAt = argv.indexOf("--out");
    const outPath = outAt >= 0 ? argv[outAt + 1] : undefined;
    const args = outAt >= 0 ? [...argv.slice(0, outAt), ...argv.slice(outAt + 2)] : [...argv];
    const call: ProgramCall = { app, args, contextId, out: outPath !== undefined };
    this.calls.push(call);
    const script = this.scripts.get(app);
    if (!script) throw `program not allowed: ${program}`;
    const scripted = await script(call);
    const run = this.rewrite ? this.rewrite(call, scripted) : scripted;
    if (run.out !== undefined && outPath !== undefined) this.files.set(outPath, run.out);
    return {
      code: run.code === undefined ? 0 : run.code,
      signal: null,
      stdout: run.stdout ?? "",
      stderr: run.stderr ?? "",
      timedOutAfterMs: run.timedOutAfterMs ?? null,
      handedOverAfterMs: null,
    };
  }
}

type CliHostInvoke = Parameters<typeof createCliHost>[0] extends infer O
  ? O extends { invoke?: infer I }
    ? NonNullable<I>
    : never
  : never;

/** A fake runner installed for the test; pair with the returned undo in afterEach. */
export function installFakeRunner(): { fake: FakeCliRunner; restore: () => void } {
  const fake = new FakeCliRunner();
  return { fake, restore: fake.install() };
}
