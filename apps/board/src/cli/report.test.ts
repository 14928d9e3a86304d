import { recordingTelemetry, type RecordingTelemetry } from "../telemetry/testing/recording-telemetry";
import { disabledTelemetry, setAppTelemetry } from "../telemetry/client";
import { hasStrings } from "../bridge/guards";
import { decodeCliReport, decodeCliReportArray } from "./report";

const isReport = (v: unknown): v is { id: string } => hasStrings(v, "id");

let telemetry: RecordingTelemetry;
beforeEach(() => {
  telemetry = recordingTelemetry();
  setAppTelemetry(telemetry);
});
afterEach(() => setAppTelemetry(disabledTelemetry));

describe("decodeCliReport", () => {
  it.each([
    [
      "no output at all",
      { code: 0, stdout: "", stderr: "" },
      "dispatch list printed no usable output (exit 0): no stdout to parse",
    ],
    [
      "no output with an error output, signalled",
      { code: null, stdout: "", stderr: " killed \n" },
      "dispatch list printed no usable output (signalled): no stdout to parse; killed",
    ],
    [
      "a report of the wrong shape",
      { code: 1, stdout: '{"name":"a"}', stderr: "" },
      "dispatch list printed an unrecognised report (exit 1)",
    ],
    [
      "a wrong shape with error output, signalled",
      { code: null, stdout: "[1]", stderr: "boom\n" },
      "dispatch list printed an unrecognised report (signalled): boom",
    ],
    [
      "a program ended at its time limit",
      { code: null, stdout: "", stderr: "orlim-dispatch list did not answer within 30 s" },
      "orlim-dispatch list did not answer within 30 s",
    ],
    [
      "a program that answered with those words itself",
      { code: 2, stdout: "", stderr: "orlim-dispatch list did not answer within 30 s" },
      "dispatch list printed no usable output (exit 2): no stdout to parse; orlim-dispatch list did not answer within 30 s",
    ],
  ])("fails for %s", (_, run, message) => {
    const decoded = decodeCliReport(run, isReport, "dispatch list");
    expect(decoded.ok || decoded.error.message).toBe(message);
  });

  it("accepts a report that passes its guard whatever the exit code", () => {
    expect(decodeCliReport({ code: 3, stdout: '{"id":"j"}', stderr: "warn" }, isReport, "x")).toEqual({
      ok: true,
      value: { id: "j" },
    });
  });

  it("sends a refused shape to telemetry under its label, and a parse failure not", () => {
    decodeCliReport({ code: 0, stdout: "not json", stderr: "" }, isReport, "messaging list");
    expect(telemetry.captures).toHaveLength(0);
    decodeCliReport({ code: 0, stdout: "{}", stderr: "" }, isReport, "messaging list");
    expect(telemetry.captures).toHaveLength(1);
    expect(telemetry.captures[0]?.scope.command).toBe("messaging list");
    expect(telemetry.captures[0]?.severity).toBe("warning");
  });

  it("decodes a list whose items all pass, and refuses one bad item", () => {
    const good = decodeCliReportArray({ code: 0, stdout: '[{"id":"a"},{"id":"b"}]', stderr: "" }, isReport, "l");
    expect(good.ok && good.value).toHaveLength(2);
    const bad = decodeCliReportArray({ code: 0, stdout: '[{"id":"a"},{}]', stderr: "" }, isReport, "l");
    expect(bad.ok).toBe(false);
  });
});
