import { useEffect, useRef } from "react";
import { isDirty, type EditorDraft } from "./model";

/**
 * Tells the view whether the editor holds text not saved, however it got
 * there (typed, or put there by "Replace editor text", "Revert this turn" or
 * a resumed turn), so Escape leaves the panel open while it does.
 */
export function useReportUnsaved(draft: EditorDraft | null, onUnsavedChange: ((unsaved: boolean) => void) | undefined): void {
  const report = useRef(onUnsavedChange);
  report.current = onUnsavedChange;
  const unsaved = draft !== null && isDirty(draft);
  useEffect(() => report.current?.(unsaved), [unsaved]);
}
