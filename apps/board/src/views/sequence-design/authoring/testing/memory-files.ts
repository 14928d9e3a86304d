// An in-memory file system for the draft store: files by path, folders implied.
import type { DraftStoreDeps } from "../draft-store";

export interface MemoryFiles {
  files: Map<string, string>;
  dirs: Set<string>;
  links: Set<string>;
  removed: string[];
  reads: string[];
  deps: DraftStoreDeps;
  clock: { now: number };
}

export function memoryFiles(options: { uuids?: string[]; now?: number } = {}): MemoryFiles {
  const files = new Map<string, string>();
  const dirs = new Set<string>();
  const links = new Set<string>();
  const removed: string[] = [];
  const reads: string[] = [];
  const clock = { now: options.now ?? Date.parse("2026-03-01T12:00:00.000Z") };
  const uuids = [...(options.uuids ?? [])];
  let n = 0;
  const under = (dir: string, path: string) => path.startsWith(`${dir}/`);
  const deps: DraftStoreDeps = {
    home: async () => ({ hostDir: "/host/.orlim", cliDir: "/cli/.orlim" }),
    join: async (...parts) => parts.join("/"),
    mkdir: async (path) => {
      const parts = path.split("/");
      for (let i = 2; i <= parts.length; i++) dirs.add(parts.slice(0, i).join("/"));
    },
    exists: async (path) => files.has(path) || dirs.has(path),
    readDir: async (path) => {
      if (!dirs.has(path)) throw new Error(`no such folder: ${path}`);
      const names = new Set<string>();
      for (const p of [...dirs, ...files.keys()]) if (under(path, p)) names.add(p.slice(path.length + 1).split("/")[0] ?? "");
      return [...names].map((name) => ({
        name,
        isDirectory: dirs.has(`${path}/${name}`),
        isSymlink: links.has(`${path}/${name}`),
      }));
    },
    readTextFile: async (path) => {
      reads.push(path);
      const text = files.get(path);
      if (text === undefined) throw new Error(`no such file: ${path}`);
      return text;
    },
    writeTextFile: async (path, text) => {
      files.set(path, text);
    },
    remove: async (path) => {
      removed.push(path);
      for (const p of [...files.keys()]) if (p === path || under(path, p)) files.delete(p);
      for (const d of [...dirs]) if (d === path || under(path, d)) dirs.delete(d);
    },
    uuid: () => uuids.shift() ?? `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`,
    now: () => clock.now,
  };
  return { files, dirs, links, removed, reads, deps, clock };
}
