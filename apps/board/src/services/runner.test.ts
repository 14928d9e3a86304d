import { exitFailureText } from "./runner";

describe("exitFailureText", () => {
  it.each([
    [{ code: null, stdout: "", stderr: "orlim-scheduler list did not answer within 30 s" }, "orlim-scheduler list did not answer within 30 s"],
    [{ code: 2, stdout: "", stderr: " boom \n" }, "scheduler list failed (exit 2): boom"],
    [{ code: null, stdout: "", stderr: "failed to run orlim-scheduler: no home" }, "scheduler list failed (exit null): failed to run orlim-scheduler: no home"],
  ])("words %j", (run, text) => {
    expect(exitFailureText("scheduler list", run)).toBe(text);
  });
});
