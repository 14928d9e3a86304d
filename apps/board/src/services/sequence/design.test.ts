import { installFakeRunner, type FakeCliRunner } from "../testing/fake-runner";
import * as design from "./design";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => restore());

const project = { kind: "project", projectId: "p1", contextId: "c1" } as const;

describe("validateSequence", () => {
  it("asks again without --base-dir when the program does not know it", async () => {
    fake.on("sequence", (call) =>
      call.args.includes("--base-dir") ? { code: 64, stderr: "unknown flag --base-dir" } : { code: 0 },
    );
    expect((await design.validateSequence("name: x\n", "/h/seq")).ok).toBe(true);
    const [first, second] = fake.argsOf("sequence");
    expect(first?.slice(2)).toEqual(["--base-dir", "/h/seq"]);
    expect(second).toHaveLength(2);
    expect(second?.[1]).toBe(first?.[1]);
    expect(fake.leftovers()).toEqual([]);
  });

  it("answers the error output, or the exit text when there is none", async () => {
    fake.answer("sequence", { code: 2, stderr: "  steps: bad  \n" });
    const bad = await design.validateSequence("x");
    expect(!bad.ok && bad.error).toEqual({ message: "steps: bad", refusal: false });
    fake.answer("sequence", { code: 68 });
    const refused = await design.validateSequence("x");
    expect(!refused.ok && refused.error).toEqual({ message: "sequence validate failed (exit 68)", refusal: true });
  });
});

describe("readSequenceSource", () => {
  it("reads the --out file in the scope's context", async () => {
    fake.answer("sequence", { out: "name: n\n" });
    expect(await design.readSequenceSource("n", project)).toEqual({ ok: true, value: "name: n\n" });
    expect(fake.last()).toMatchObject({ args: ["source", "n", "--project", "p1"], contextId: "c1", out: true });
  });

  it("falls back to standard output for a program without --out", async () => {
    fake.on("sequence", (call) => (call.out ? { code: 64, stderr: "unknown option --out" } : { stdout: "name: n\n" }));
    expect(await design.readSequenceSource("n", { kind: "global" })).toEqual({ ok: true, value: "name: n\n" });
  });

  it("marks a refusal by exit 68", async () => {
    fake.answer("sequence", { code: 68, stderr: "built-in" });
    const answer = await design.readSequenceSource("n", { kind: "global" });
    expect(!answer.ok && answer.error).toEqual({ message: "built-in", refusal: true });
  });
});

describe("writes", () => {
  it("creates and edits from a staged file, handing back the notice", async () => {
    fake.answer("sequence", { stderr: "note: shadows the built-in\n" });
    expect(await design.createSequence("n", project, "name: n\n")).toEqual({ ok: true, value: { notice: "note: shadows the built-in" } });
    const args = fake.last()?.args ?? [];
    expect(args.slice(0, 5)).toEqual(["create", "n", "--project", "p1", "--file"]);
    expect(args[5]).toMatch(/orlim-sequence-.*\.txt$/);
    await design.editSequence("n", { kind: "global" }, "t");
    expect(fake.last()?.args.slice(0, 3)).toEqual(["edit", "n", "--file"]);
  });

  it("clones with the description, and names an old program's missing flag", async () => {
    fake.answer("sequence", {});
    await design.cloneSequence("n", "n-copy", project, "For nights");
    expect(fake.last()).toMatchObject({ args: ["clone", "n", "n-copy", "--project", "p1", "--description", "For nights"], contextId: "c1" });
    fake.answer("sequence", { code: 64, stderr: "unknown flag --description" });
    const old = await design.cloneSequence("n", "n-copy", project, "For nights");
    expect(!old.ok && old.error).toEqual({ message: design.cloneWithoutDescriptionText, refusal: false });
  });

  it("refuses a description too long to pass before anything runs", async () => {
    const answer = await design.cloneSequence("n", "m", { kind: "global" }, "x".repeat(30_001));
    expect(answer.ok).toBe(false);
    expect(fake.calls).toEqual([]);
  });
});
