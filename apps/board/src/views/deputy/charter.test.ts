import { charterPresets, type Charter } from "../../services/deputy/records";
import {
  charterEditArgs,
  charterFormOf,
  charterStartArgs,
  effectiveCharter,
  freshCharterForm,
  initialStartForm,
  overridden,
  setAllowProd,
  setBudget,
  setDecisionLlm,
  setPolicy,
  setSendBackLimit,
  startFormReducer,
  validateStart,
} from "./charter";

const fresh = freshCharterForm();

it.each([
  ["0", undefined],
  ["-1", undefined],
  ["2.5", undefined],
  ["abc", undefined],
  ["", undefined],
  ["3", undefined],
  [" 5 ", 5],
  ["1", 1],
])("a send-back limit of %j gives the override %j", (text, limit) => {
  expect(setSendBackLimit(fresh, text).overrides.sendBackLimit).toBe(limit);
});

it("keeps overrides minimal: a value equal to the preset's removes it", () => {
  const merged = setPolicy(fresh, "merges", "merge");
  expect(merged.overrides).toEqual({ merges: "merge" });
  expect(setPolicy(merged, "merges", "ask").overrides).toEqual({});
  expect(setPolicy(fresh, "deploy", "local+prod")).toBe(fresh);
  expect(setPolicy(fresh, "plans", "sometimes")).toBe(fresh);
});

it.each([
  ["spendCeilingUsd", "12.5", { spendCeilingUsd: 12.5 }],
  ["spendCeilingUsd", "lots", undefined],
  ["spendCeilingUsd", "", undefined],
  ["maxOpenRuns", "", { maxOpenRuns: null }],
  ["maxOpenRuns", "3", undefined],
  ["maxOpenRuns", "Infinity", undefined],
  ["deadline", "2027-01-01T00:00:00Z", { deadline: "2027-01-01T00:00:00Z" }],
] as const)("the budget field %s from %j overrides %j", (field, text, budget) => {
  expect(setBudget(fresh, field, text).overrides.budget).toEqual(budget);
});

it("drops an emptied override budget whole", () => {
  const set = setBudget(fresh, "maxOpenRuns", "5");
  expect(setBudget(set, "maxOpenRuns", "3").overrides).toEqual({});
});

it("a decision model equal to the preset's is no override; an empty model means default", () => {
  expect(setDecisionLlm(fresh, "claude", "").overrides).toEqual({});
  expect(setDecisionLlm(fresh, "codex", "").overrides).toEqual({ decisionLlm: { provider: "codex", model: "default" } });
});

it("start flags: the preset, the overrides in order, production deploys last", () => {
  let form = setPolicy(freshCharterForm("fully-autonomous"), "notify", "every-decision");
  form = setPolicy(form, "deploy", "none");
  form = setSendBackLimit(form, "5");
  form = setBudget(form, "deadline", "2027-01-01");
  form = setBudget(form, "spendCeilingUsd", "20");
  form = setDecisionLlm(form, "codex", "o4");
  expect(charterStartArgs(form)).toEqual([
    "--preset", "fully-autonomous", "--deploy", "none", "--notify", "every-decision", "--send-back-limit", "5",
    "--spend-ceiling-usd", "20", "--deadline", "2027-01-01", "--decision-llm", "codex:o4",
  ]);
  const prod = setAllowProd(form, true);
  expect(charterStartArgs(prod).slice(-2)).toEqual(["--deploy", "local+prod"]);
  expect(charterStartArgs(prod).filter((a) => a === "--deploy")).toHaveLength(1);
  expect(effectiveCharter(prod).deploy).toBe("local+prod");
  expect(overridden(setAllowProd(fresh, true), "deploy")).toBe(true);
});

it("a null budget override goes out as none", () => {
  expect(charterStartArgs(setBudget(fresh, "maxOpenRuns", ""))).toEqual(["--preset", "check-with-me", "--max-open-runs", "none"]);
});

const instance = (charter: Charter, preset: string | null = "check-with-me") => ({ preset, charter });

it("reads a running charter back into a form and sends only what changed", () => {
  const running = instance({ ...charterPresets["check-with-me"], merges: "merge", deploy: "local+prod" });
  const form = charterFormOf(running);
  expect(form).toEqual({ preset: "check-with-me", overrides: { merges: "merge" }, allowProd: true });
  expect(charterEditArgs(running, form)).toEqual([]);
  expect(charterEditArgs(running, setPolicy(form, "retries", "auto"))).toEqual(["--retries", "auto"]);
  expect(charterEditArgs(running, setAllowProd(form, false))).toEqual(["--deploy", "none"]);
});

it("a changed preset, or an instance without one, is sent as start flags", () => {
  const running = instance(charterPresets["check-with-me"], null);
  expect(charterFormOf(running).preset).toBe("check-with-me");
  expect(charterEditArgs(running, charterFormOf(running))).toEqual(["--preset", "check-with-me"]);
  const known = instance(charterPresets["check-with-me"]);
  expect(charterEditArgs(known, freshCharterForm("fully-autonomous"))).toEqual(["--preset", "fully-autonomous"]);
});

it("keeps the chosen project while it is still listed, else takes the first", () => {
  const picked = startFormReducer(initialStartForm, { type: "set-project", slug: "b" });
  const both = [{ slug: "a", name: "A" }, { slug: "b", name: "B" }];
  expect(startFormReducer(picked, { type: "projects-loaded", projects: both }).project).toBe("b");
  expect(startFormReducer(picked, { type: "projects-loaded", projects: [both[0]!] }).project).toBe("a");
  expect(startFormReducer(picked, { type: "projects-loaded", projects: [] }).project).toBe("");
  expect(startFormReducer(picked, { type: "projects-failed", message: "x" }).project).toBe("");
});

const ready = { kind: "ready" as const, projects: [{ slug: "a", name: "A" }] };
it.each([
  [{ projects: { kind: "loading" as const }, project: "", goal: "g", instructions: "" }, "Projects are still loading."],
  [{ projects: { kind: "error" as const, message: "x" }, project: "", goal: "g", instructions: "" }, "Pick a project."],
  [{ projects: ready, project: "", goal: "g", instructions: "" }, "Pick a project."],
  [{ projects: ready, project: "a", goal: "   ", instructions: "" }, "A goal is required."],
  [{ projects: ready, project: "a", goal: "g", instructions: "x".repeat(4001) }, "Instructions are limited to 4000 characters."],
  [{ projects: ready, project: "a", goal: "g", instructions: "x".repeat(4000) }, null],
])("validates the start form (%#)", (state, error) => {
  expect(validateStart(state)).toBe(error);
});
