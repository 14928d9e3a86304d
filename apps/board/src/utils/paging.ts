import { useState, type Dispatch, type SetStateAction } from "react";

/** Rows one list read asks for. */
export const pageSize = 100;
/** Rows one read of the larger lists (memory) asks for. */
export const largePageSize = 200;

/** A page size that returns to `pageSize` in the very render in which `key` changes. */
export function usePagingReset(key: unknown): [number, Dispatch<SetStateAction<number>>] {
  const [size, setSize] = useState(pageSize);
  const [seenKey, setSeenKey] = useState(key);
  if (!Object.is(seenKey, key)) {
    setSeenKey(key);
    setSize(pageSize);
    return [pageSize, setSize];
  }
  return [size, setSize];
}

export interface ListSummary<F> {
  total: number;
  facets: F;
}

/** The summary's total and facets, or no total and the fallback facets when the summary could not be read. */
export function summaryOrFallback<F>(summary: ListSummary<F> | null, fallbackFacets: F): { total: number | null; facets: F } {
  if (summary === null) return { total: null, facets: fallbackFacets };
  return { total: summary.total, facets: summary.facets };
}
