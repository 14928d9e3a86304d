import { invoke } from "../bridge/native";
import { toHostPath } from "./home";

// Opens a path an orchestrator program reported; rejects with the native error text.
export async function openPath(path: string): Promise<void> {
  await invoke("orlim_open_path", { path: await toHostPath(path) });
}
