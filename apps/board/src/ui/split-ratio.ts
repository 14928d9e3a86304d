import { useEffect, useState } from "react";
import { readLocal, writeLocal } from "../utils/local-storage";

export const defaultMinRatio = 0.25;

/** The ratio held inside [min, 1 − min]. */
export function clampRatio(ratio: number, min: number = defaultMinRatio): number {
  return Math.min(1 - min, Math.max(min, ratio));
}

/** A stored ratio when it is a finite number within the bounds (inclusive), else the fallback. */
export function parseStoredRatio(stored: string | null, fallback: number, min: number = defaultMinRatio): number {
  if (stored === null || stored.trim() === "") return fallback;
  const value = Number(stored);
  return Number.isFinite(value) && value >= min && value <= 1 - min ? value : fallback;
}

/** The left pane's share of a view's split, kept in local storage under the view's key. */
export function useSplitRatio(key: string, fallback: number, min: number = defaultMinRatio) {
  const [ratio, setRatio] = useState(() => parseStoredRatio(readLocal(key), fallback, min));
  useEffect(() => {
    writeLocal(key, String(ratio));
  }, [key, ratio]);
  return [ratio, setRatio] as const;
}
