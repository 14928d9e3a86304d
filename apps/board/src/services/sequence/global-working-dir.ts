import { useEffect, useRef, type Dispatch, type SetStateAction } from "react";
import { globalWorkingDir } from "./settings";

/**
 * Fills an empty working-folder field with the global runs' folder, asked
 * once: a view shown again does not fill in a field the operator has since emptied.
 */
export function useGlobalWorkingDirDefault(setDirectory: Dispatch<SetStateAction<string>>): void {
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    let live = true;
    void globalWorkingDir().then((dir) => {
      if (!live) return;
      asked.current = true;
      if (dir !== "") setDirectory((current) => (current === "" ? dir : current));
    });
    return () => {
      live = false;
    };
  }, [setDirectory]);
}
