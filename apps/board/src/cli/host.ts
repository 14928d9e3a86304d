// The program runner's host: the bridge operations it runs on, and the
// answers it remembers for the page's life.
import { resolveBackendHome, homeProblemText, type BackendHome, type HomeProblem } from "../backend/home";
import { memoise, type Memo } from "../bridge/memo";
import {
  executeProgram,
  homeDir,
  invoke,
  joinPath,
  pathExists,
  readDir,
  readTextFile,
  removeFile,
  spawnProcess,
  writeTextFile,
} from "../bridge/native";
import type { Result } from "../bridge/result";

export type Platform = "macos" | "linux" | "windows";

export interface CliHostOps {
  invoke: typeof invoke;
  homeDir: typeof homeDir;
  joinPath: typeof joinPath;
  pathExists: typeof pathExists;
  readDir: typeof readDir;
  execute: typeof executeProgram;
  spawn: typeof spawnProcess;
  readTextFile: typeof readTextFile;
  writeTextFile: typeof writeTextFile;
  removeFile: typeof removeFile;
  randomUUID: () => string;
  resolveHome: () => Promise<Result<BackendHome, HomeProblem>>;
}

export interface CliHost {
  readonly ops: CliHostOps;
  root(): Promise<string>;
  useBinaries(): Promise<boolean>;
  platform(): Promise<Platform | null>;
  home(): Promise<BackendHome>;
  binDir(): Promise<string>;
  tmpDir(): Promise<string>;
  // Whether `<home>/bin/<app>` exists; an absent file is remembered, a failed
  // check is not.
  binaryExists(app: string): Promise<boolean>;
  // Forgets the home and everything learnt from it, so that a run after
  // provisioning or the WSL bootstrap sees the new installation.
  forgetProgramMemos(): void;
}

const defaultOps: CliHostOps = {
  invoke,
  homeDir,
  joinPath,
  pathExists,
  readDir,
  execute: executeProgram,
  spawn: spawnProcess,
  readTextFile,
  writeTextFile,
  removeFile,
  randomUUID: () => crypto.randomUUID(),
  resolveHome: resolveBackendHome,
};

const platforms: readonly string[] = ["macos", "linux", "windows"];

export function createCliHost(overrides: Partial<CliHostOps> = {}): CliHost {
  const ops: CliHostOps = { ...defaultOps, ...overrides };

  const root = memoise(async () => {
    const reply = await ops.invoke("orlim_root");
    if (typeof reply !== "string") throw new Error("orlim_root answered no path");
    return reply;
  });
  const useBinaries = memoise(async () => {
    const reply = await ops.invoke("orlim_use_binaries");
    if (typeof reply !== "boolean") throw new Error("orlim_use_binaries answered no boolean");
    return reply;
  });
  const platform = memoise(async (): Promise<Platform | null> => {
    try {
      const reply = await ops.invoke("orlim_platform");
      return typeof reply === "string" && platforms.includes(reply) ? (reply as Platform) : null;
    } catch {
      return null;
    }
  });
  const home = memoise(async () => {
    const resolved = await ops.resolveHome();
    if (!resolved.ok) throw new Error(homeProblemText(resolved.error));
    return resolved.value;
  });
  const binDir = memoise(async () => ops.joinPath((await home.get()).hostDir, "bin"));
  const tmpDir = memoise(async () => ops.joinPath((await home.get()).hostDir, "tmp"));
  let binaries = new Map<string, Memo<boolean>>();

  return {
    ops,
    root: root.get,
    useBinaries: useBinaries.get,
    platform: platform.get,
    home: home.get,
    binDir: binDir.get,
    tmpDir: tmpDir.get,
    async binaryExists(app) {
      let memo = binaries.get(app);
      if (!memo) {
        memo = memoise(async () => ops.pathExists(await ops.joinPath(await binDir.get(), app)));
        binaries.set(app, memo);
      }
      try {
        return await memo.get();
      } catch {
        return false;
      }
    },
    forgetProgramMemos() {
      home.forget();
      binDir.forget();
      tmpDir.forget();
      binaries = new Map();
    },
  };
}

export const cliHost: CliHost = createCliHost();

// Called when provisioning or the WSL bootstrap has finished.
export function forgetProgramMemos(): void {
  cliHost.forgetProgramMemos();
}

export function sourceRoot(): Promise<string> {
  return cliHost.root();
}

// The host platform, or null when the shell does not say; asked once per launch.
export function hostPlatform(): Promise<Platform | null> {
  return cliHost.platform();
}

export const readPlatform = hostPlatform;

export async function prewarmCliHost(host: CliHost = cliHost): Promise<void> {
  const quiet = <T>(p: Promise<T>) => p.catch(() => undefined);
  const [, , binaries] = await Promise.all([quiet(host.root()), quiet(host.tmpDir()), quiet(host.useBinaries())]);
  if (binaries === true) await quiet(host.binDir());
}
