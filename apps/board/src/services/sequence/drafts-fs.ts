// The file operations the sequence drafts use, over the shell's fs plug-in
// (whose scopes allow writing only below the home's sequence-drafts folder).
import { requireBackendHome } from "../../backend/home";
import { joinPath, makeDir, pathExists, readDir, readTextFile, removeFile, writeTextFile } from "../../bridge/native";

export const draftFiles = {
  home: async () => {
    const home = await requireBackendHome();
    return { hostDir: home.hostDir, cliDir: home.cliDir };
  },
  join: (...parts: string[]) => joinPath(...parts),
  mkdir: (path: string) => makeDir(path, { recursive: true }),
  exists: pathExists,
  readDir,
  readTextFile,
  writeTextFile,
  remove: (path: string) => removeFile(path, { recursive: true }),
  uuid: () => crypto.randomUUID(),
  now: () => Date.now(),
};
