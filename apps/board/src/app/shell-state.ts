// Shell-wide state the application root keeps across gates.
import { readLocal, writeLocal } from "../utils/local-storage";
import type { ViewId } from "../views/types";

export const sidebarCollapsedKey = "board:sidebar-collapsed";

/** Collapsed only when the stored text is exactly "true". */
export function readSidebarCollapsed(): boolean {
  return readLocal(sidebarCollapsedKey) === "true";
}

/** Storage that refuses the write leaves the flag for this session only. */
export function writeSidebarCollapsed(collapsed: boolean): void {
  writeLocal(sidebarCollapsedKey, String(collapsed));
}

/** The view the shell opens on: the sequence view for a first-time operator. */
export function initialViewId(firstRun: boolean): ViewId {
  return firstRun ? "sequence" : "foreman";
}
