import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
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
  const [clockFormat, setClockFormat] = useState<ClockFormat>("normal");
  const readRef = useRef(readSettings);
  readRef.current = readSettings;
  // Only the latest read is applied, so a slow earlier read cannot undo a newer one.
  const latest = useRef(0);

  const refresh = useCallback(async () => {
    const read = readRef.current;
    if (!read) return;
    const ticket = ++latest.current;
    let settings: Readonly<Record<string, unknown>>;
    try {
      settings = await read();
    } catch {
      settings = {};
    }
    if (ticket === latest.current) setClockFormat(clockFormatFrom(settings));
  }, []);

  useEffect(() => {
    void refresh();
    const reads = latest;
    return () => {
      reads.current++;
    };
  }, [refresh]);

  const value = useMemo(() => boundTo(clockFormat, refresh), [clockFormat, refresh]);
  return <ClockFormatContext.Provider value={value}>{children}</ClockFormatContext.Provider>;
}

/** The app-wide clock format and the two timestamp formatters bound to it. */
export function useClockFormat(): ClockFormatValue {
  return useContext(ClockFormatContext);
}
