import type { DraftTurn } from "./draft-store";
import { authoringJobPayload, buildAuthoringPrompt, fenceFor } from "./prompt";

const turn = (i: number, fields: Partial<DraftTurn> = {}): DraftTurn => ({
  instruction: `request ${i}`,
  jobId: `j${i}`,
  startedAt: "t",
  endedAt: "t",
  outcome: "ok",
  summary: `summary ${i}`,
  validateError: null,
  before: "",
  ...fields,
});

const base = { draftPath: "/cli/.orlim/sequence-drafts/d/draft.yaml", draftText: "name: x\n", instruction: "  add a gate  ", lastValidate: undefined, turns: [] };
const rereadLine = "Read it rather than guessing, and do not take the current contents of the";
const compilesLine = "The draft below already compiles, so work from it rather than re-reading";

describe("fenceFor", () => {
  it.each([
    ["no backticks", "name: x", "```"],
    ["a short run", "a `b` c", "```"],
    ["a run of three", "```", "````"],
    ["a run of five", "x ````` y `` z", "``````"],
  ])("%s", (_, text, fence) => {
    expect(fenceFor(text)).toBe(fence);
  });
});

describe("buildAuthoringPrompt", () => {
  it("fences a draft holding five backticks with six and gives it a final line feed", () => {
    const prompt = buildAuthoringPrompt({ ...base, draftText: "notes: '`````'" });
    expect(prompt).toContain("\n``````yaml\nnotes: '`````'\n``````\n\n## What the compiler last said about it\n");
  });

  it("lists only the last 6 of 8 turns, a turn without summary by its outcome", () => {
    const turns = Array.from({ length: 8 }, (_, i) => turn(i + 1, i === 7 ? { summary: "  ", outcome: "error" } : {}));
    const prompt = buildAuthoringPrompt({ ...base, turns });
    const earlier = prompt.split("## Earlier turns\n\n")[1]?.split("\n\n")[0];
    expect(earlier).toBe(
      [3, 4, 5, 6, 7].map((i) => `- asked: request ${i}\n  did: summary ${i}`).join("\n") + "\n- asked: request 8\n  did: (error)",
    );
  });

  it.each([
    ["the first turn", { turns: [] }, rereadLine, "It compiles cleanly."],
    ["a turn after a failed host validation", { turns: [turn(1)], lastValidate: "steps: unknown key" }, rereadLine, "steps: unknown key"],
    ["a turn after a failed turn validation", { turns: [turn(1, { validateError: "bad route " })] }, rereadLine, "bad route"],
    ["a turn after a clean validation", { turns: [turn(1, { validateError: "old" })], lastValidate: null }, compilesLine, "It compiles cleanly."],
  ])("%s carries the matching wording and verdict", (_, input, guidance, verdict) => {
    const prompt = buildAuthoringPrompt({ ...base, ...input });
    const lines = prompt.split("\n");
    expect(lines[10]).toBe(guidance);
    expect(lines[lines.indexOf("## What the compiler last said about it") + 2]).toBe(verdict);
  });

  it("starts with the path, holds the trimmed request and names the forbidden commands", () => {
    const prompt = buildAuthoringPrompt(base);
    const lines = prompt.split("\n");
    expect(lines[0]).toBe(`You are editing one file: ${base.draftPath}`);
    expect(lines[15]).toBe("add a gate");
    expect(prompt).toContain(
      "3. Do not run `sequence create`, `sequence clone`, `sequence edit`, `sequence delete`, `sequence import`. Installing\n",
    );
    expect(prompt.endsWith("   who can already see the diff.\n")).toBe(true);
  });
});

it("the job payload works in the draft's folder with nothing attached", () => {
  expect(authoringJobPayload({ draftDir: "/cli/d", prompt: "p" })).toEqual({
    project: { name: "sequence-authoring", workingDir: "/cli/d" },
    llm: { model: "default", executionMode: "print" },
    agent: { orientation: "implementer" },
    prompt: "p",
    writeScope: [],
    attachBrainMcp: false,
    autoPopulateMemory: false,
    captureFollowups: false,
  });
});
