import { contextInventory } from "../../contexts/inventory";
import type { ContextEntry } from "../../contexts/types";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { loadProjects } from "./load";

const entries: ContextEntry[] = [
  { tenantId: "P", tenantName: null, default: true, role: "owner", personal: true },
  { tenantId: "T", tenantName: "Web team", default: false, role: "admin" },
];
const project = (id: string, fields: object = {}) => ({ id, name: id, slug: id, root: `/src/${id}`, codeIndexable: true, ...fields });
const lists: Record<string, unknown[]> = {
  P: [project("local", { gitRemote: "git@x:web.git", repoSubpath: "app" }), project("plain")],
  T: [project("team-bound"), project("team-free")],
};

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.on("project", ({ args, contextId }) => {
    if (args[0] === "list") return printed(lists[contextId ?? ""] ?? []);
    if (args[0] === "bindings") return printed(args[2] === "T" ? [{ projectId: "team-bound", root: "/x" }] : []);
    return { code: 64 };
  });
});
afterEach(() => restore());

const facts = (selectedContextId: string | null) => ({ entries, selectedContextId, defaultContextId: "P", personalContextId: "P" });
const inventoryFor = (selected: string | null) =>
  contextInventory(entries, selected === null ? { kind: "all" } : { kind: "one", contextId: selected }, "P", true, (s) => String(s));

it("across all contexts: team projects not bound here, offers for personal projects, each list read once", async () => {
  const answer = await loadProjects(inventoryFor(null), facts(null));
  expect(answer.ok).toBe(true);
  if (!answer.ok) return;
  expect(answer.value.projects.map((p) => p.id)).toEqual(["local", "plain", "team-bound", "team-free"]);
  expect([...answer.value.unboundIds]).toEqual(["team-free"]);
  expect([...answer.value.offers]).toEqual([["local", { kind: "make", teams: [{ teamId: "T", label: "Web team" }] }]]);
  expect(fake.calls.filter((c) => c.args[0] === "list").map((c) => c.contextId)).toEqual(["P", "T"]);
  expect(fake.calls.filter((c) => c.args[0] === "bindings").map((c) => c.args)).toEqual([["bindings", "--context", "T"]]);
});

it("in the team context: bindings of that team only and no share offers", async () => {
  const answer = await loadProjects(inventoryFor("T"), facts("T"));
  expect(answer.ok && [...answer.value.unboundIds]).toEqual(["team-free"]);
  expect(answer.ok && answer.value.offers.size).toBe(0);
});

it("in the personal context: no bindings read, offers against the team's own list", async () => {
  const answer = await loadProjects(inventoryFor("P"), facts("P"));
  expect(answer.ok && answer.value.unboundIds.size).toBe(0);
  expect(answer.ok && answer.value.offers.get("local")?.kind).toBe("make");
  expect(fake.calls.map((c) => `${c.args[0]}@${c.contextId}`)).toEqual(["list@P", "list@T"]);
});
