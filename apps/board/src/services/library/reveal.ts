// Shows files in the operating system's file manager with the item selected.
import { toHostPath } from "../../backend/home";
import { invoke } from "../../bridge/native";

export async function revealItemInDir(paths: string | readonly string[]): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { paths: typeof paths === "string" ? [paths] : [...paths] });
}

/** Reveals a path a program reported, mapped to where the board reaches it. */
export async function revealReportedPath(path: string): Promise<void> {
  await revealItemInDir(await toHostPath(path));
}
