import type { DateInput } from "./format";

// Building a formatter costs far more than using one, and a table draws hundreds of times.
const formatters = new Map<string, Intl.DateTimeFormat>();
function dateTimeFormat(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ""}\0${JSON.stringify(options)}`;
  let formatter = formatters.get(key);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, formatter);
  }
  return formatter;
}

/** "normal": a 12-hour clock with a day-period marker; "military": hours 00 to 23. */
export type ClockFormat = "normal" | "military";

/** The clock format from the sequence settings: only "military" selects the 24-hour clock. */
export function clockFormatFrom(settings: Readonly<Record<string, unknown>>): ClockFormat {
  return settings.timestampClockFormat === "military" ? "military" : "normal";
}

export interface TimestampOptions {
  clockFormat?: ClockFormat;
  /** The current time, in ms or as a date. */
  now?: number | Date;
  locale?: string;
  timeZone?: string;
}

function parse(value: DateInput): Date | null {
  const date = value instanceof Date ? new Date(value.getTime()) : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function timeText(date: Date, clockFormat: ClockFormat, locale?: string, timeZone?: string): string {
  return dateTimeFormat(locale, {
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: clockFormat === "military" ? "h23" : "h12",
    timeZone,
  }).format(date);
}

/** The calendar date (year, month, day) in the time zone when one is given, else in local time. */
function calendarDate(date: Date, timeZone?: string): { year: number; month: number; day: number } {
  if (!timeZone) return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() };
  const parts = dateTimeFormat("en-US", { timeZone, year: "numeric", month: "numeric", day: "numeric" }).formatToParts(date);
  const part = (type: string) => Number(parts.find((p) => p.type === type)?.value);
  return { year: part("year"), month: part("month"), day: part("day") };
}

const dayMs = 86_400_000;

function dayNumber(d: { year: number; month: number; day: number }): number {
  return Date.UTC(d.year, d.month - 1, d.day) / dayMs;
}

/** "today 09:05 PM", "yesterday 21:05", or "Mar 3 09:05 PM" (with the year when it is not now's year). */
export function formatTimestamp(value: DateInput | null | undefined, options: TimestampOptions = {}): string {
  if (value === null || value === undefined) return "—";
  const date = parse(value);
  if (!date) return String(value);
  const { clockFormat = "normal", locale, timeZone } = options;
  const now = options.now === undefined ? new Date() : new Date(options.now);
  const time = timeText(date, clockFormat, locale, timeZone);
  const day = calendarDate(date, timeZone);
  const today = calendarDate(now, timeZone);
  const difference = Math.round(dayNumber(today) - dayNumber(day));
  if (difference === 0) return `today ${time}`;
  if (difference === 1) return `yesterday ${time}`;
  const dateText = dateTimeFormat(locale, {
    month: "short",
    day: "numeric",
    year: day.year !== today.year ? "numeric" : undefined,
    timeZone,
  }).format(date);
  return `${dateText} ${time}`;
}

export function formatResetTimestamp(
  value: DateInput | null | undefined,
  options: Omit<TimestampOptions, "now"> = {},
): string {
  if (value === null || value === undefined) return "no reset time";
  const date = parse(value);
  if (!date) return "no reset time";
  const { clockFormat = "normal", locale, timeZone } = options;
  const dateText = dateTimeFormat(locale, { month: "short", day: "numeric", year: "numeric", timeZone }).format(date);
  return `resets at ${dateText} at ${timeText(date, clockFormat, locale, timeZone)}`;
}
