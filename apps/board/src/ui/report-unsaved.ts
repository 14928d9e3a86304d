import { useEffect, useRef } from "react";

/**
 * Tells the view whether a panel holds text not saved, however it got there
 * (typed, or put there by an action), so Escape leaves the panel open while it does.
 */
export function useReportUnsaved(unsaved: boolean, onUnsavedChange: ((unsaved: boolean) => void) | undefined): void {
  const report = useRef(onUnsavedChange);
  report.current = onUnsavedChange;
  useEffect(() => report.current?.(unsaved), [unsaved]);
}
