import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { globalWorkingDir, readSequenceSettings, runListDefaults } from "./settings";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

test.each([
  [{ code: 2, stderr: "down\n" }, "[board] sequence settings get failed (exit 2): down"],
  [{ stdout: "oops" }, "[board] sequence settings get returned unparseable output"],
  [printed(["a"]), "[board] sequence settings get returned a non-object row"],
])("never fails: %j reads as no settings", async (run, warning) => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  fake.answer("sequence", run);
  expect(await readSequenceSettings()).toEqual({});
  expect(warn.mock.calls[0]?.[0]).toBe(warning);
});

test.each([
  [{ code: 2, stderr: "down\n" }, "sequence settings get failed (exit 2): down"],
  [{ stdout: "oops" }, "sequence settings get returned unparseable output"],
  [printed(["a"]), "sequence settings get returned a non-object row"],
])("the run list's defaults pass a failed read on: %j", async (run, message) => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  fake.answer("sequence", run);
  const read = await runListDefaults();
  expect(read.ok ? "read" : read.error.message).toBe(message);
  expect(warn).not.toHaveBeenCalled();
});

test("the derived settings are trimmed and typed", async () => {
  fake.answer("sequence", printed({ globalWorkingDir: "  /work  ", defaultRunStatuses: " running ", hideArchivedRuns: "yes" }));
  expect(await globalWorkingDir()).toBe("/work");
  expect(await runListDefaults()).toEqual({ ok: true, value: { statuses: "running", projectSlug: "", hideArchivedRuns: null } });
  expect(fake.last()?.args).toEqual(["settings", "get"]);
});
