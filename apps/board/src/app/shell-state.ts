// Shell-wide state the application root keeps across gates.
import type { ViewId } from "../views/types";

export const sidebarCollapsedKey = "board:sidebar-collapsed";

/** Collapsed only when the stored text is exactly "true". */
export function readSidebarCollapsed(): boolean {
  try {
    return window.localStorage.getItem(sidebarCollapsedKey) === "true";
  } catch {
    return false;
  }
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  try {
    window.localStorage.setItem(sidebarCollapsedKey, String(collapsed));
  } catch {
    // The flag still holds for this session.
  }
}

/** The view the shell opens on: the sequence view for a first-time operator. */
export function initialViewId(firstRun: boolean): ViewId {
  return firstRun ? "sequence" : "foreman";
}
