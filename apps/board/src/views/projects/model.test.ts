import type { Project } from "../../services/projects/client";
import {
  addDraft,
  formError,
  formOf,
  parseCollapsed,
  patternProblem,
  projectForest,
  removedToast,
  sensitiveChange,
  shareOffers,
  timeoutChange,
  updateDraft,
  verificationChanges,
  verificationDraftOf,
  visibleRows,
  type Team,
} from "./model";

const project = (id: string, fields: Partial<Project> = {}): Project => ({ id, name: id, slug: id, root: `/src/${id}`, codeIndexable: true, ...fields });

describe("project tree", () => {
  it("roots orphans, nests children in list order and shows a parent cycle once each", () => {
    const rows = projectForest([
      project("child", { parentId: "root" }),
      project("root", { parentId: null }),
      project("orphan", { parentId: "gone" }),
      project("a", { parentId: "b" }),
      project("b", { parentId: "a" }),
      project("grandchild", { parentId: "child" }),
    ]);
    expect(rows.map((r) => `${r.project.id}@${r.depth}`)).toEqual(["root@0", "child@1", "grandchild@2", "orphan@0", "a@0", "b@1"]);
    expect(rows.find((r) => r.project.id === "child")?.hasChildren).toBe(true);
  });

  it("hides a collapsed node's descendants but not its siblings", () => {
    const rows = projectForest([project("r"), project("c1", { parentId: "r" }), project("g", { parentId: "c1" }), project("c2", { parentId: "r" })]);
    expect(visibleRows(rows, new Set(["c1"])).map((r) => r.project.id)).toEqual(["r", "c1", "c2"]);
    expect(visibleRows(rows, new Set(["r"])).map((r) => r.project.id)).toEqual(["r"]);
  });

  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["a", 3, "b"]', ["a", "b"]],
  ])("reads the collapsed ids stored as %j", (stored, ids) => {
    expect([...parseCollapsed(stored)]).toEqual(ids);
  });
});

describe("share offers", () => {
  const teams: Team[] = [
    { teamId: "t1", label: "Ops", role: "user" },
    { teamId: "t2", label: "Web", role: "admin" },
    { teamId: "t3", label: "Data", role: "owner" },
  ];
  const local = [
    project("synced", { gitRemote: "git@x:a.git", repoSubpath: "api" }),
    project("fresh", { gitRemote: "git@x:b.git", repoSubpath: "" }),
    project("no-subpath", { gitRemote: "git@x:a.git", repoSubpath: null }),
  ];
  it("offers a sync to the first team holding the repository, else making it in the teams that allow it", () => {
    const defs = [
      { teamId: "t1", projects: [project("t1a", { gitRemote: "git@x:a.git", repoSubpath: "api" })] },
      { teamId: "t3", projects: [project("t3a", { gitRemote: "git@x:a.git", repoSubpath: "api" })] },
    ];
    const offers = shareOffers(local, teams, defs);
    expect(offers.get("synced")).toEqual({ kind: "sync", teamId: "t1", label: "Ops" });
    expect(offers.get("fresh")).toEqual({ kind: "make", teams: [{ teamId: "t2", label: "Web" }, { teamId: "t3", label: "Data" }] });
    expect(offers.has("no-subpath")).toBe(false);
  });
  it("offers nothing to make when no team allows it", () => {
    expect(shareOffers(local, [teams[0] as Team], []).size).toBe(0);
  });
});

describe("project save", () => {
  const stored = project("p", { name: "Board", slug: "board", docsGlob: "docs/**/*.md" });
  it.each([
    ["nothing changed", {}, {}],
    ["a field trimmed", { name: " Board app " }, { name: "Board app" }],
    ["a blank slug keeps the current one", { slug: "  " }, {}],
    ["the docs glob emptied is sent empty", { docsGlob: " " }, { docsGlob: "" }],
    ["the check box", { codeIndexable: false }, { codeIndexable: false }],
  ])("sends every field: %s", (_name, edit, change) => {
    const whole = { name: "Board", root: stored.root, slug: "board", codeIndexable: stored.codeIndexable, docsGlob: "docs/**/*.md" };
    expect(updateDraft(stored, { ...formOf(stored), ...edit })).toEqual({ ...whole, ...change });
  });
  it("creating leaves a blank slug and docs glob to the program", () => {
    expect(addDraft({ name: " Web ", root: " /src/web ", slug: " ", codeIndexable: false, docsGlob: "" })).toEqual({ name: "Web", root: "/src/web", codeIndexable: false });
  });

  it("refuses a value too long to pass before anything runs", () => {
    expect(formError({ ...formOf(stored), root: `/${"a".repeat(30_000)}` })).toMatch(/^Root path is 30001 characters long/);
    expect(formError({ ...formOf(stored), name: " " })).toBe("Name is required.");
  });

});

describe("verification changes", () => {
  const changesOf = (p: Project, edit: Partial<ReturnType<typeof verificationDraftOf>> = {}) => verificationChanges(p, { ...verificationDraftOf(p), ...edit });

  it.each([
    ["no stored mode", project("p")],
    ["an unrecognised stored mode", project("p", { fullSuite: "weekly" })],
    ["custom commands unchanged", project("p", { fullSuite: "ci", testCommand: ["npm", "test"], installCommand: [], testTimeoutMs: 5000, sensitivePaths: ["a/**"] })],
  ])("an untouched form changes nothing: %s", (_name, p) => {
    expect(changesOf(p)).toEqual({ ok: true, changes: { verification: null, install: null, sensitive: null } });
  });

  it.each([
    ["another mode", project("p"), "never", { fullSuite: "never" }],
    ["the shown default, on a project without a stored mode", project("p"), "before-review", { fullSuite: "before-review" }],
    ["the shown default, over a mode the board does not know", project("p", { fullSuite: "weekly" }), "before-review", { fullSuite: "before-review" }],
    ["the stored mode again", project("p", { fullSuite: "never" }), "never", null],
  ] as const)("a picked mode counts against the stored one: %s", (_name, p, fullSuite, verification) => {
    expect(changesOf(p, { fullSuite, fullSuitePicked: true })).toMatchObject({ ok: true, changes: { verification } });
  });

  it("sends the check name only for ci", () => {
    expect(changesOf(project("p"), { fullSuite: "never", fullSuitePicked: true, fullSuiteCheck: "build" })).toMatchObject({ ok: true, changes: { verification: { fullSuite: "never" } } });
    expect(changesOf(project("p", { fullSuite: "ci", fullSuiteCheck: "build" }), { fullSuiteCheck: " " })).toMatchObject({
      ok: true,
      changes: { verification: { fullSuiteCheck: null } },
    });
  });

  const npmTest = ["npm", "test"];
  it.each([
    ["detect over a stored list", npmTest, { testChoice: "detect" }, { testCommand: { kind: "detect" } }],
    ["none over unset", null, { testChoice: "none" }, { testCommand: { kind: "none" } }],
    ["custom lines with blanks dropped", npmTest, { testChoice: "custom", testLines: "npm\n\n run \ntest" }, { testCommand: { kind: "custom", argv: ["npm", " run ", "test"] } }],
    ["the same words with a trailing blank line", npmTest, { testChoice: "custom", testLines: "npm\ntest\n" }, null],
  ] as const)("test command: %s", (_name, testCommand, edit, verification) => {
    expect(changesOf(project("p", { testCommand }), edit)).toMatchObject({ ok: true, changes: { verification } });
  });

  it("refuses a custom command without arguments", () => {
    expect(changesOf(project("p"), { installChoice: "custom", installLines: " \n" })).toEqual({
      ok: false,
      error: "Install command: enter at least one argument, one per line, or choose None.",
    });
  });

  it.each([
    ["0", "0"],
    ["3600001", "3600001"],
    ["5s", "5s"],
    ["", "nothing"],
  ])("refuses the timeout %j", (text, shown) => {
    expect(timeoutChange("custom", text, null)).toEqual({
      ok: false,
      error: `Test timeout: enter a whole number of milliseconds from 1 to 3600000 (got ${shown}).`,
    });
  });

  it("accepts the maximum timeout and returns to the default only from a stored value", () => {
    expect(timeoutChange("custom", " 3600000 ", null)).toEqual({ ok: true, change: { value: 3600000 } });
    expect(timeoutChange("custom", "5000", 5000)).toEqual({ ok: true, change: null });
    expect(timeoutChange("default", "", 5000)).toEqual({ ok: true, change: { value: null } });
    expect(timeoutChange("default", "", null)).toEqual({ ok: true, change: null });
  });
});

describe("sensitive paths", () => {
  it.each([
    ["./src/secret/**\nsrc/secret/**", "Sensitive paths: a pattern appears twice (got src/secret/**)."],
    ["/etc/**", "Sensitive paths: a pattern is relative to the project root, so it must not start with / (got /etc/**)."],
    ["src/../../x", "Sensitive paths: a pattern must not climb out of the project root with .. (got src/../../x)."],
    ["src/?.env", "Sensitive paths: only * and ** are wildcards; ? and [...] would match literally (got src/?.env)."],
    ["x".repeat(513), "Sensitive paths: a pattern must be at most 512 characters (got 513)."],
  ])("refuses %j", (lines, error) => {
    expect(sensitiveChange(lines, [])).toEqual({ ok: false, error });
  });

  it("normalises, clears and leaves an equal list alone", () => {
    expect(sensitiveChange(" ./././a/** \n\nb", [])).toEqual({ ok: true, change: { kind: "set", patterns: ["a/**", "b"] } });
    expect(sensitiveChange("  \n", ["a"])).toEqual({ ok: true, change: { kind: "clear" } });
    expect(sensitiveChange("./a\n", ["a"])).toEqual({ ok: true, change: null });
  });

  it("checks the count before the patterns and refuses line breaks inside one", () => {
    expect(patternProblem(Array.from({ length: 101 }, (_, i) => `/p${i}`))).toBe("at most 100 patterns (got 101)");
    expect(patternProblem(["a\rb"])).toBe('a pattern must be one line (got "a\\rb")');
    expect(patternProblem([""])).toBe("a pattern must not be empty");
  });
});

it.each([
  [{ cleanup: "gateway-sweep", cleanupAfterDays: 7 }, "success", "Project removed. The team gateway cleans its knowledge after 7 days."],
  [{ cleanup: "gateway-sweep" }, "success", "Project removed. The team gateway cleans its knowledge after its retention."],
  [{ cleanup: "not-started" }, "warning", "Project removed, but its knowledge cleanup could not be started."],
  [{ cleanup: "none" }, "success", "Project removed."],
] as const)("removal toast for %j", (result, tone, text) => {
  expect(removedToast(result)).toEqual({ tone, text });
});
