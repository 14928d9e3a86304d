import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import { createReadStore, useReadStore, type Reader } from "./reads";
import type { DateInput } from "./format";
import {
  clockFormatFrom,
  formatResetTimestamp,
  formatTimestamp,
  type ClockFormat,
} from "./timestamp";

export interface ClockFormatValue {
  clockFormat: ClockFormat;
  /** Reads the settings again (after the operator saved them). */
  refresh: () => Promise<void>;
  formatTimestamp: (value: DateInput | null | undefined) => string;
  formatResetTimestamp: (value: DateInput | null | undefined) => string;
}

function boundTo(clockFormat: ClockFormat, refresh: () => Promise<void>): ClockFormatValue {
  return {
    clockFormat,
    refresh,
    formatTimestamp: (value) => formatTimestamp(value, { clockFormat }),
    formatResetTimestamp: (value) => formatResetTimestamp(value, { clockFormat }),
  };
}

const outsideProvider = boundTo("normal", async () => {});
const ClockFormatContext = createContext<ClockFormatValue>(outsideProvider);

export interface ClockFormatProviderProps {
  /**
   * Reads the sequence program's settings; must never reject (the settings
   * reader answers an empty object on failure). Without it the format stays
   * "normal".
   */
  readSettings?: () => Promise<Readonly<Record<string, unknown>>>;
  children?: ReactNode;
}

export function ClockFormatProvider({ readSettings, children }: ClockFormatProviderProps) {
  // One read at a time; a refresh asked during one (after a save) runs once after it.
  const reader: Reader<ClockFormat, unknown> = async () => {
    let settings: Readonly<Record<string, unknown>>;
    try {
      settings = (await readSettings?.()) ?? {};
    } catch {
      settings = {};
    }
    return { ok: true, value: clockFormatFrom(settings) };
  };
  const [store] = useState(() => createReadStore(reader));
  useLayoutEffect(() => store.configure(reader, {}));
  const reading = readSettings !== undefined;
  useEffect(() => {
    if (!reading) return;
    store.start();
    return () => store.stop();
  }, [store, reading]);
  const clockFormat: ClockFormat = useReadStore(store).last ?? "normal";
  const { refresh } = store;

  const value = useMemo(() => boundTo(clockFormat, refresh), [clockFormat, refresh]);
  return <ClockFormatContext.Provider value={value}>{children}</ClockFormatContext.Provider>;
}

/** The app-wide clock format and the two timestamp formatters bound to it. */
export function useClockFormat(): ClockFormatValue {
  return useContext(ClockFormatContext);
}
