// Pure mappings between the Windows view and the distribution's view of paths,
// and the rule for wrapping a run into wsl.exe.

export interface WslBridge {
  distro: string;
  linuxHome: string;
  windowsHome: string;
}

// Found on the distribution's own search path.
export const wslDirectPrograms: readonly string[] = ["bun", "git", "gh"];

const distroPattern = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

export function isDistroName(name: string): boolean {
  return distroPattern.test(name);
}

// The UNC prefix under which Windows sees the distribution's root folder.
export function uncRootOf(bridge: WslBridge): string | null {
  const tail = bridge.linuxHome.replaceAll("/", "\\");
  if (tail === "" || !bridge.windowsHome.endsWith(tail)) return null;
  return bridge.windowsHome.slice(0, bridge.windowsHome.length - tail.length);
}

export function linuxToUncPath(path: string, bridge: WslBridge): string | null {
  if (!path.startsWith("/")) return null;
  const root = uncRootOf(bridge);
  return root === null ? null : root + path.replaceAll("/", "\\");
}

export function hostToLinuxPath(path: string, bridge: WslBridge): string | null {
  if (!isDistroName(bridge.distro)) return null;
  const prefixes = [`\\\\wsl.localhost\\${bridge.distro}`, `\\\\wsl$\\${bridge.distro}`];
  const root = uncRootOf(bridge);
  if (root !== null) prefixes.push(root);
  const lower = path.toLowerCase();
  for (const prefix of prefixes) {
    const start = `${prefix}\\`.toLowerCase();
    if (lower.startsWith(start)) return `/${path.slice(start.length).replaceAll("\\", "/")}`;
  }
  return null;
}

export interface WrappedRun {
  program: string;
  args: string[];
}

// Only the distribution's own tools and the installed programs of its Orlim
// home may be started inside it; the arguments stay separate all the way.
export function wrapForWsl(program: string, args: readonly string[], bridge: WslBridge): WrappedRun | null {
  if (!isDistroName(bridge.distro)) return null;
  const binPrefix = `${bridge.linuxHome}/bin/`;
  const installed =
    program.startsWith(binPrefix) &&
    isDistroName(program.slice(binPrefix.length)) &&
    !program.slice(binPrefix.length).includes("..");
  if (!wslDirectPrograms.includes(program) && !installed) return null;
  return { program: "wsl.exe", args: ["-d", bridge.distro, "-e", program, ...args] };
}
