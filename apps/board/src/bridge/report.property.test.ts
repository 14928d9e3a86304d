import fc from "fast-check";
import { disabledTelemetry, setAppTelemetry } from "../telemetry/client";
import { recordingTelemetry } from "../telemetry/testing/recording-telemetry";
import { hasStrings } from "./guards";
import { decodeCliReport } from "../cli/report";
import { parseLastJsonLine } from "./report";

beforeEach(() => setAppTelemetry(recordingTelemetry()));
afterEach(() => setAppTelemetry(disabledTelemetry));

// Output lines a program may print before its report: any text without a line feed.
const noise = fc.array(fc.string({ maxLength: 20 }).map((s) => s.replace(/\n/g, " ")), { maxLength: 4 });
const blankTail = fc.array(fc.constantFrom("", " ", "\r", "\t "), { maxLength: 3 });
const isReport = (v: unknown): v is { id: string } => hasStrings(v, "id");

describe("report decoding over any output", () => {
  it("reads the report on the last non-blank line whatever precedes or follows it", () => {
    fc.assert(
      fc.property(noise, fc.jsonValue(), blankTail, (before, value, after) => {
        const text = [...before, JSON.stringify(value), ...after].join("\n");
        expect(parseLastJsonLine(text)).toEqual({ ok: true, value: JSON.parse(JSON.stringify(value)) });
      }),
    );
  });

  it("never throws, and passes on exactly what the guard accepts", () => {
    fc.assert(
      fc.property(fc.string(), fc.string(), fc.option(fc.integer({ min: -1, max: 255 }), { nil: null }), (stdout, stderr, code) => {
        const decoded = decodeCliReport({ code, stdout, stderr }, isReport, "probe");
        const last = parseLastJsonLine(stdout);
        expect(decoded.ok).toBe(last.ok && isReport(last.value));
        if (!decoded.ok) expect(decoded.error.message).toMatch(/^probe /);
      }),
    );
  });
});
