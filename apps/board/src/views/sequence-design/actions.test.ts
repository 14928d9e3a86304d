import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { validateThenSave } from "./actions";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => restore());

const verbs = () => fake.argsOf("sequence").map((a) => a[0]);

describe("validateThenSave", () => {
  it("runs no edit when validation fails, and names the sequence in place of the staged file", async () => {
    fake.on("sequence", (call) => ({ code: 2, stderr: `${call.args[1]}: a definition needs a name\n` }));
    const outcome = await validateThenSave("nightly", { kind: "global" }, "version: 1\n", "/h/sequences");
    expect(outcome).toEqual({ kind: "invalid", message: "nightly: a definition needs a name" });
    expect(verbs()).toEqual(["validate"]);
  });

  it("edits after a clean validation", async () => {
    fake.on("sequence", (call) => (call.args[0] === "edit" ? { stderr: "note: v2\n" } : {}));
    expect(await validateThenSave("nightly", { kind: "global" }, "name: nightly\n", null)).toEqual({ kind: "saved", notice: "note: v2" });
    expect(verbs()).toEqual(["validate", "edit"]);
  });

  it.each([
    [68, "refused", "orlim-sequence-0a.txt: owner is system"],
    [2, "failed", "disk full"],
  ])("an edit ending %i is %s", async (code, kind, stderr) => {
    fake.on("sequence", (call) => (call.args[0] === "edit" ? { code, stderr } : {}));
    const outcome = await validateThenSave("nightly", { kind: "global" }, "name: nightly\n", null);
    expect(outcome).toEqual({ kind, message: kind === "refused" ? "nightly: owner is system" : "disk full" });
  });
});
