import { describe, expect, it } from "vitest";
import {
  defaultAnswers,
  isAsked,
  maskSecrets,
  missingTextAnswers,
  parseSetupQuestions,
  parseSetupReport,
  resultsHeading,
  secretAnswers,
  submittedAnswers,
  type SetupQuestion,
  type SetupQuestions,
} from "./model";

const base = { group: "Services", prompt: "?", reason: "not here", available: true };
const confirm = (id: string, extra: Partial<SetupQuestion> = {}) =>
  ({ ...base, id, label: id, kind: "confirm", default: true, ...extra }) as SetupQuestion;
const choose = (id: string, extra: Partial<SetupQuestion> = {}) =>
  ({
    ...base,
    id,
    label: id,
    kind: "choose",
    default: "local",
    options: [
      { value: "local", label: "Local" },
      { value: "remote", label: "Remote" },
    ],
    ...extra,
  }) as SetupQuestion;
const text = (id: string, extra: Partial<SetupQuestion> = {}) =>
  ({ ...base, id, label: id, kind: "text", input: "url", default: "", ...extra }) as SetupQuestion;
const catalog = (...questions: SetupQuestion[]): SetupQuestions => ({ kind: "setup-questions", version: 1, questions });

describe("parseSetupQuestions", () => {
  it.each([
    ["no output", "", /^orlim setup --questions printed no usable output: /],
    ["not JSON", "hello\n", /^orlim setup --questions printed no usable output: failed to parse JSON/],
    [
      "a kind it cannot show",
      JSON.stringify({ kind: "setup-questions", version: 1, questions: [{ id: "x", kind: "slider" }] }),
      /^orlim setup asks a question this version of Orlim cannot show: x \(kind slider\)$/,
    ],
    [
      "a missing kind",
      JSON.stringify({ kind: "setup-questions", version: 1, questions: [{ id: "y" }] }),
      /cannot show: y \(kind undefined\)$/,
    ],
    ["a wrong version", JSON.stringify({ kind: "setup-questions", version: 2, questions: [] }), /^orlim setup --questions printed an unrecognised report$/],
    [
      "a text question without input",
      JSON.stringify(catalog({ ...text("t"), input: undefined } as unknown as SetupQuestion)),
      /unrecognised report/,
    ],
  ])("refuses %s", (_name, input, message) => {
    const parsed = parseSetupQuestions(input);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok) expect(parsed.error.message).toMatch(message);
  });

  it("reads the catalog from the last line after log lines", () => {
    const c = catalog(confirm("a"), choose("b"), text("c", { input: "secret" }));
    const parsed = parseSetupQuestions(`checking…\n${JSON.stringify(c)}\n\n`);
    expect(parsed).toEqual({ ok: true, value: c });
  });
});

describe("isAsked", () => {
  const tree = catalog(
    choose("db"),
    text("db.url", { askedWhen: { id: "db", equals: "remote" } }),
    text("db.token", { askedWhen: { id: "db.url", equals: "https://x" } }),
    text("ghost", { askedWhen: { id: "nobody", equals: "x" } }),
    text("yes", { askedWhen: { id: "flag", equals: "true" } }),
    confirm("flag"),
    text("loop-a", { askedWhen: { id: "loop-b", equals: "" } }),
    text("loop-b", { askedWhen: { id: "loop-a", equals: "" } }),
    text("self", { askedWhen: { id: "self", equals: "" } }),
  );
  const q = (id: string) => tree.questions.find((x) => x.id === id) as SetupQuestion;
  it.each([
    ["a question without askedWhen", "db", {}, true],
    ["the answer matches", "db.url", { db: "remote" }, true],
    ["the answer differs", "db.url", { db: "local" }, false],
    ["its parent is asked and matches", "db.token", { db: "remote", "db.url": "https://x" }, true],
    ["its parent is not asked", "db.token", { db: "local", "db.url": "https://x" }, false],
    ["it names no question", "ghost", {}, false],
    ["a boolean never equals a text", "yes", { flag: true }, false],
    ["a two-question loop", "loop-a", { "loop-a": "", "loop-b": "" }, false],
    ["a question naming itself", "self", { self: "" }, false],
  ])("%s", (_name, id, answers, asked) => {
    expect(isAsked(tree, q(id), answers)).toBe(asked);
  });

  it("changing a choice shows the dependent question and adds it to the submitted map", () => {
    const answers = defaultAnswers(tree);
    expect(Object.keys(submittedAnswers(tree, answers))).not.toContain("db.url");
    expect(submittedAnswers(tree, { ...answers, db: "remote" })).toMatchObject({ db: "remote", "db.url": "" });
  });
});

describe("defaults and submitted answers", () => {
  it.each([
    ["an available confirm keeps its default", confirm("a"), true, true],
    ["an unavailable confirm defaulting true is off and sent as false", confirm("a", { available: false }), false, false],
    ["a choose sends its answer", choose("a"), "local", "local"],
    ["a text is sent as typed", text("a", { default: "https://d" }), "https://d", "https://d"],
  ])("%s", (_name, question, initial, sent) => {
    const c = catalog(question);
    expect(defaultAnswers(c)).toEqual({ a: initial });
    expect(submittedAnswers(c, defaultAnswers(c))).toEqual({ a: sent });
  });

  it.each([
    ["an unavailable choose sends its default", choose("a", { available: false }), "remote", "local"],
    ["a choose answer outside the options sends the default", choose("a"), "elsewhere", "local"],
    ["a confirm answer that is not a boolean sends false", confirm("a"), "true", false],
    ["a text answer keeps its blanks", text("a"), "  https://x  ", "  https://x  "],
    ["a text answer that is no string sends the default", text("a", { default: "d" }), true, "d"],
  ])("%s", (_name, question, answer, sent) => {
    expect(submittedAnswers(catalog(question), { a: answer })).toEqual({ a: sent });
  });
});

describe("missingTextAnswers", () => {
  it.each([
    ["a blank answer is missing", text("a"), "   ", ["a"]],
    ["a filled answer is not", text("a"), "https://x", []],
    ["an unavailable text question left blank is missing too", text("a", { available: false }), "", ["a"]],
    ["a question that is not asked is not required", text("a", { askedWhen: { id: "none", equals: "" } }), "", []],
  ])("%s", (_name, question, answer, missing) => {
    expect(missingTextAnswers(catalog(question), { a: answer })).toEqual(missing);
  });
});

describe("parseSetupReport", () => {
  const report = (items: unknown[], deferred: unknown[] = []) => JSON.stringify({ kind: "setup-report", version: 1, items, deferred });
  it.each([
    ["null", null, "orlim setup printed no report"],
    ["not JSON", "oops", /^orlim setup printed no usable report: failed to parse JSON/],
    ["an action without a command", report([{ id: "a", outcome: "ok", action: { id: "x", label: "y" } }]), /^orlim setup --report-json printed an unrecognised report$/],
    ["a detail that is not a string", report([{ id: "a", outcome: "ok", detail: 3 }]), /unrecognised report/],
  ])("refuses %s", (_name, input, message) => {
    const parsed = parseSetupReport(input);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok) expect(parsed.error.message).toMatch(message);
  });

  it.each([
    ["no problem", report([{ id: "a", outcome: "installed" }]), "Orlim is set up"],
    ["a problem outcome", report([{ id: "a", outcome: "unauthorized" }]), "Setup finished with problems"],
    ["an unreadable report", null, "Setup finished, but did not say what it did"],
  ])("heading for %s", (_name, input, heading) => {
    expect(resultsHeading(parseSetupReport(input))).toBe(heading);
  });
});

describe("secrets in the log", () => {
  const c = catalog(
    text("pw", { input: "secret" }),
    text("hidden", { input: "secret", askedWhen: { id: "none", equals: "" } }),
    text("url"),
  );
  it("masks every asked, non-blank secret answer and nothing else", () => {
    const secrets = secretAnswers(c, { pw: "hunter2", hidden: "other", url: "https://x" });
    expect(secrets).toEqual(["hunter2"]);
    expect(maskSecrets("using hunter2 for https://x; hunter2 again; other", secrets)).toBe(
      "using •••••• for https://x; •••••• again; other",
    );
  });
});
