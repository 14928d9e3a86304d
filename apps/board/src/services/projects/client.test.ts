import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import {
  projectAdd,
  projectBind,
  projectInstallCommand,
  projectList,
  projectSensitivePaths,
  projectShare,
  projectUpdate,
  projectVerification,
  restampedCount,
} from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const text = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);
const project = { id: "p1", name: "Board", slug: "board", root: "/src/board", codeIndexable: true, gitRemote: null };
const bindReport = {
  checkout: { root: "/src/board", gitRemote: "git@x:board.git" },
  results: [{ contextId: "c1", projectId: "p1", slug: "board", root: "/src/board", outcome: "ambiguous" }],
};

it("lists projects in a context and refuses the whole list for one bad project", async () => {
  fake.answer("project", printed([project]));
  expect(text(await projectList({ contextId: "c1" }))).toBe("ok");
  expect(fake.last()).toMatchObject({ args: ["list"], contextId: "c1" });
  fake.answer("project", printed([project, { ...project, gitRemote: 7 }]));
  expect(text(await projectList())).toBe("project list printed an unrecognised report (exit 0)");
  fake.answer("project", { code: 2, stderr: "no db\n" });
  expect(text(await projectList())).toBe("project list failed (exit 2): no db");
});

it("yields the bind report of exit 1 with the program's guidance, and fails exit 2", async () => {
  fake.answer("project", printed(bindReport, { code: 1, stderr: " two checkouts match \n" }));
  const answer = await projectBind({ projectId: "p1", root: "/src/board" });
  expect(answer.ok && answer.value.guidance).toBe("two checkouts match");
  expect(fake.last()?.args).toEqual(["bind", "--auto", "--project", "p1", "--root", "/src/board"]);
  fake.answer("project", printed(bindReport, { code: 2 }));
  expect(text(await projectBind({ projectId: "p1", root: "/r", contextId: "" }))).toBe("project bind failed (exit 2)");
  expect(fake.last()?.args.slice(-2)).toEqual(["--context", ""]);
});

it.each<[string, () => Promise<unknown>, string[]]>([
  ["an update of only the index flag", () => projectUpdate("p1", { codeIndexable: false }), ["update", "p1", "--no-index"]],
  ["an add with an empty slug", () => projectAdd({ name: "B", root: "/r", slug: "", codeIndexable: true, docsGlob: "" }), ["add", "--name", "B", "--root", "/r", "--index", "--docs-glob", ""]],
  ["an update with an empty slug", () => projectUpdate("p1", { slug: "" }), ["update", "p1", "--slug", ""]],
  ["verification reset to defaults", () => projectVerification("p1", { testTimeoutMs: null, testCommand: { kind: "custom", argv: ["npm", "test"] } }), ["verification", "p1", "--default-timeout", "--", "npm", "test"]],
  ["verification in full", () => projectVerification("p1", { fullSuite: "ci", fullSuiteCheck: null, testTimeoutMs: 5000, testCommand: { kind: "detect" } }), ["verification", "p1", "--full-suite", "ci", "--no-full-suite-check", "--timeout-ms", "5000", "--detect"]],
  ["an install command with dashes", () => projectInstallCommand("p1", { kind: "custom", argv: ["-x", "y"] }), ["install-command", "p1", "--", "-x", "y"]],
  ["no sensitive paths", () => projectSensitivePaths("p1", { kind: "set", patterns: [] }), ["sensitive-paths", "p1", "--"]],
  ["cleared sensitive paths", () => projectSensitivePaths("p1", { kind: "clear" }), ["sensitive-paths", "p1", "--clear"]],
  ["a dry-run share", () => projectShare({ projectId: "p1", teamId: "t1", dryRun: true }), ["share", "p1", "--to", "t1", "--dry-run"]],
])("%s", async (_, call, args) => {
  fake.answer("project", printed({}));
  await call();
  expect(fake.last()?.args).toEqual(args);
});

it("counts restamped records of the apps that answered", () => {
  expect(restampedCount({ records: { byApp: { memory: { restamped: 3, skippedActive: 1 }, library: { error: "down" } } } })).toBe(3);
  expect(restampedCount({ records: { byApp: null } })).toBe(0);
});

it("fails status-only commands with the error output or the label", async () => {
  fake.answer("project", { code: 64, stderr: "" });
  expect(text(await projectSensitivePaths("p1", { kind: "clear" }))).toBe("project sensitive-paths failed (exit 64)");
});
