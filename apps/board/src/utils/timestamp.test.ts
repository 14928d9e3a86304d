import { clockFormatFrom, formatResetTimestamp, formatTimestamp } from "./timestamp";

const en = { locale: "en-US" };

test.each([
  // value, now, clock format, expected
  ["2025-06-10T14:05:00Z", "2025-06-10T20:00:00Z", "normal", "today 02:05 PM"],
  ["2025-06-10T14:05:00Z", "2025-06-10T20:00:00Z", "military", "today 14:05"],
  ["2025-06-10T00:30:00Z", "2025-06-10T01:00:00Z", "military", "today 00:30"],
  ["2025-06-09T23:30:00Z", "2025-06-10T00:10:00Z", "military", "yesterday 23:30"],
  ["2025-06-07T09:00:00Z", "2025-06-10T09:00:00Z", "normal", "Jun 7 09:00 AM"],
  // A future date is shown with its date too.
  ["2025-06-11T09:00:00Z", "2025-06-10T09:00:00Z", "military", "Jun 11 09:00"],
  ["2024-12-30T18:00:00Z", "2025-01-02T09:00:00Z", "normal", "Dec 30, 2024 06:00 PM"],
] as const)("formatTimestamp(%s at %s, %s) is %s", (value, now, clockFormat, text) => {
  expect(formatTimestamp(value, { ...en, clockFormat, now: new Date(now), timeZone: "UTC" })).toBe(text);
});

test("calendar days are taken in the given time zone", () => {
  // 03:30 UTC on the 10th is still the evening of the 9th in New York.
  const value = "2025-06-10T03:30:00Z";
  const now = new Date("2025-06-10T14:00:00Z");
  expect(formatTimestamp(value, { ...en, clockFormat: "military", now, timeZone: "UTC" })).toBe("today 03:30");
  expect(formatTimestamp(value, { ...en, clockFormat: "military", now, timeZone: "America/New_York" })).toBe(
    "yesterday 23:30",
  );
});

test("without a time zone the local calendar decides: 23:30 is yesterday when asked at 00:10", () => {
  const value = new Date(2025, 5, 9, 23, 30);
  const now = new Date(2025, 5, 10, 0, 10);
  expect(formatTimestamp(value, { ...en, clockFormat: "military", now })).toBe("yesterday 23:30");
});

test("formatTimestamp passes on what it cannot read", () => {
  expect(formatTimestamp(null)).toBe("—");
  expect(formatTimestamp(undefined)).toBe("—");
  expect(formatTimestamp("soon")).toBe("soon");
});

test("formatResetTimestamp names the date with its year and the time on the chosen clock", () => {
  const options = { ...en, timeZone: "UTC" };
  expect(formatResetTimestamp("2025-06-10T15:00:00Z", options)).toBe("resets at Jun 10, 2025 at 03:00 PM");
  expect(formatResetTimestamp("2025-06-10T15:00:00Z", { ...options, clockFormat: "military" })).toBe(
    "resets at Jun 10, 2025 at 15:00",
  );
  expect(formatResetTimestamp(null)).toBe("no reset time");
  expect(formatResetTimestamp("later")).toBe("no reset time");
});

test.each([
  [{ timestampClockFormat: "military" }, "military"],
  [{ timestampClockFormat: "normal" }, "normal"],
  [{ timestampClockFormat: "24h" }, "normal"],
  [{ timestampClockFormat: true }, "normal"],
  [{}, "normal"],
])("clock format of %o is %s", (settings, format) => {
  expect(clockFormatFrom(settings)).toBe(format);
});
