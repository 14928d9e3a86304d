// The web view's local storage, read and written without throwing: storage that
// is switched off or full refuses, and what the operator chose then holds for
// this session only.

/** The stored text, or null when there is none or storage cannot be read. */
export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores the text; false when storage refused it. */
export function writeLocal(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
