import { ok, type Result } from "../bridge/result";
import { dismissToast, getToasts } from "../ui/toast-store";
import { contextNames, isMultiContext, readContextDirectory, resolveSelection, selectionOfText } from "./directory";
import { answersOfRows, chunk, contextFailureLines, groupByContext, mergeContextRows, mergeTopByScore, readAcrossContexts, warnContextFailures } from "./fan-out";
import { contextInventory, inventoryForSelection } from "./inventory";
import { contextName, contextOptions } from "./names";
import type { ContextEntry, ContextId } from "./types";
import { writeTargetFor } from "./write-target";

const personal: ContextEntry = { tenantId: "p", tenantName: "ignored", default: true, role: "owner", personal: true };
const atlas: ContextEntry = { tenantId: "a", tenantName: "Atlas", default: false, role: "admin" };
const borea: ContextEntry = { tenantId: "b", tenantName: null, default: false, role: "user" };
const three = [atlas, personal, borea];
const names = contextNames(three);
const nameOf = (store: ContextId) => contextName(store, names);

describe("the context directory", () => {
  it("names contexts, lists them by label with roles, and treats a repeated id as one context", () => {
    expect(nameOf("p")).toBe("Personal");
    expect(nameOf("b")).toBe("Unnamed team");
    expect(nameOf(null)).toBe("Unassigned");
    expect(nameOf("gone")).toBe("Former context");
    expect(contextOptions(three, names).map((o) => o.label)).toEqual(["Atlas (admin)", "Personal", "Unnamed team (member)"]);
    expect(isMultiContext([atlas, { ...atlas, tenantName: "Copy" }])).toBe(false);
    expect(contextNames([atlas, { ...atlas, tenantName: "Copy" }]).get("a")).toBe("Atlas");
  });

  it("tells apart two contexts of the same name in the options", () => {
    const twins = [{ ...atlas, tenantId: "b2345678-9" }, { ...atlas, tenantId: "a2345678-9" }];
    expect(contextOptions(twins, contextNames(twins)).map((o) => o.label)).toEqual([
      "Atlas (admin) · a2345678",
      "Atlas (admin) · b2345678",
    ]);
  });

  it.each([
    [null, three, { kind: "all" }],
    ["all", three, { kind: "all" }],
    ["a", three, { kind: "one", contextId: "a" }],
    ['"a"', three, { kind: "one", contextId: "a" }],
    ["gone", three, { kind: "all" }],
    ["a", [atlas], { kind: "all" }],
  ])("resolves the stored selection %j", (stored, entries, expected) => {
    expect(resolveSelection(stored === null ? null : selectionOfText(stored), entries)).toEqual(expected);
  });

  it("refuses the whole list when one entry is malformed, and reads the last stdout line", async () => {
    const run = (stdout: string) => async () => ({ code: 0, stdout, stderr: "" });
    const good = await readContextDirectory(run(`2 context(s)\n${JSON.stringify([personal, atlas])}\n`));
    expect(good).toEqual(ok([personal, atlas]));
    const bad = await readContextDirectory(run(JSON.stringify([personal, { ...atlas, role: "guest" }])));
    expect(bad.ok).toBe(false);
    const noName = await readContextDirectory(run(JSON.stringify([{ tenantId: "x", default: false }])));
    expect(noName.ok).toBe(false);
  });
});

describe("the inventory", () => {
  it("is one unscoped read with a single context, whatever is selected", () => {
    const single = contextInventory([atlas], { kind: "one", contextId: "a" }, null, true, nameOf);
    expect(single).toMatchObject({ inventory: [{ contextId: null, store: null }], global: [{ contextId: null, store: null }], fanned: false });
  });

  it("reads every context with the personal one first when all are selected", () => {
    const fanned = contextInventory(three, { kind: "all" }, "p", true, nameOf);
    expect(fanned.inventory.map((e) => e.contextId)).toEqual(["p", "a", "b"]);
    expect(fanned.global).toEqual([{ contextId: "p", store: "p" }]);
    expect(fanned.fanned).toBe(true);
    expect(inventoryForSelection("b", fanned)).toEqual([{ contextId: "b", store: "b" }]);
    expect(inventoryForSelection(null, fanned)).toBe(fanned.inventory);
    const noPersonal = contextInventory([atlas, borea], { kind: "all" }, null, true, nameOf);
    expect(noPersonal.global).toEqual([{ contextId: null, store: null }]);
  });

  it("reads one selected context, its global records from the personal one", () => {
    const one = contextInventory(three, { kind: "one", contextId: "a" }, "p", true, nameOf);
    expect(one).toMatchObject({ inventory: [{ contextId: "a", store: "a" }], global: [{ contextId: "a", store: "p" }], fanned: false });
  });
});

describe("reads across contexts", () => {
  const inventory = contextInventory(three, { kind: "all" }, "p", true, nameOf).inventory;
  const reader =
    (answers: Record<string, Result<string[]> | "reject">) =>
    async (contextId: ContextId): Promise<Result<string[]>> => {
      const answer = answers[contextId ?? ""];
      if (answer === "reject" || answer === undefined) throw "program gone";
      return answer;
    };
  const fail = (message: string): Result<string[]> => ({ ok: false, error: new Error(message) });

  it("answers with what some contexts read and hands back the others as failures to warn about, each said once", async () => {
    const result = await readAcrossContexts(inventory, reader({ p: fail("locked"), a: ok(["x"]), b: "reject" }), nameOf);
    if (!result.ok) throw result.error;
    expect(result.value.answers).toEqual([{ target: { contextId: "a", store: "a" }, value: ["x"] }]);
    const before = getToasts().length;
    warnContextFailures("thing list", result.value, nameOf);
    expect(getToasts().slice(before).map((t) => [t.kind, t.message])).toEqual([
      ["warning", "Personal: locked"],
      ["warning", "Unnamed team: program gone"],
    ]);
    for (const t of getToasts()) dismissToast(t.id);
    // Shown again with the same failures: nothing new is said; once a context answers, its next failure is said again.
    warnContextFailures("thing list", result.value, nameOf);
    expect(getToasts()).toEqual([]);
    warnContextFailures("thing list", { answers: [{ target: inventory[0]!, value: [] }], failures: [] }, nameOf);
    warnContextFailures("thing list", result.value, nameOf);
    expect(getToasts().map((t) => t.message)).toEqual(["Personal: locked"]);
  });

  it("a failed context keeps its last answer, marked stale, in inventory order; a first failure has none to keep", async () => {
    const last = await readAcrossContexts(inventory, reader({ p: ok(["p1"]), a: ok(["a1"]), b: fail("down") }), nameOf);
    if (!last.ok) throw last.error;
    const next = await readAcrossContexts(inventory, reader({ p: fail("locked"), a: ok(["a2"]), b: fail("down") }), nameOf, last.value.answers);
    if (!next.ok) throw next.error;
    expect(next.value.answers).toEqual([
      { target: { contextId: "p", store: "p" }, value: ["p1"], stale: true },
      { target: { contextId: "a", store: "a" }, value: ["a2"] },
    ]);
    expect(next.value.failures.map((f) => f.error.message)).toEqual(["locked", "down"]);
    expect(contextFailureLines(next.value, nameOf)).toEqual(["Personal: not refreshed, showing its last rows: locked", "Unnamed team: down"]);
    // Kept answers never stand for a fresh one: with none answering, the read fails as a whole.
    const none = await readAcrossContexts(inventory, reader({ p: fail("1"), a: fail("2"), b: fail("3") }), nameOf, last.value.answers);
    expect(none.ok).toBe(false);
  });

  it("the rows shown become one kept answer per target that has any", () => {
    const contextOf = new Map([["1", "p"], ["2", "a"], ["3", "p"]]);
    expect(answersOfRows(inventory, [{ id: "1" }, { id: "2" }, { id: "3" }], (r) => contextOf.get(r.id) ?? null)).toEqual([
      { target: { contextId: "p", store: "p" }, value: [{ id: "1" }, { id: "3" }] },
      { target: { contextId: "a", store: "a" }, value: [{ id: "2" }] },
    ]);
  });

  it("fails with one joined error when every context fails, and with the error itself when there was one read", async () => {
    const all = await readAcrossContexts(inventory, reader({ p: fail("one"), a: fail("two"), b: fail("three") }), nameOf);
    expect(all.ok).toBe(false);
    if (all.ok) return;
    expect(all.error.message).toBe("Personal: one; Atlas: two; Unnamed team: three");
    expect((all.error.cause as Error).message).toBe("one");
    const single = await readAcrossContexts([{ contextId: null, store: null }], async () => fail("only"), nameOf);
    expect(!single.ok && single.error.message).toBe("only");
  });

  it("merges rows keeping the first context's row for a key, so the personal context wins ties", () => {
    const answers = [
      { target: { contextId: "p", store: "p" }, value: [{ id: "1", score: 1 }, { id: "2", score: 5 }] },
      { target: { contextId: "a", store: "a" }, value: [{ id: "2", score: 9 }, { id: "3", score: 3 }] },
    ];
    const merged = mergeContextRows(answers, (r) => r.id);
    expect(merged.rows).toEqual([{ id: "1", score: 1 }, { id: "2", score: 5 }, { id: "3", score: 3 }]);
    expect([...merged.contextOf]).toEqual([["1", "p"], ["2", "p"], ["3", "a"]]);
    const top = mergeTopByScore(answers, (r) => r.id, (r) => r.score, 2);
    expect(top.rows.map((r) => r.id)).toEqual(["2", "3"]);
    expect([...top.contextOf]).toEqual([["2", "p"], ["3", "a"]]);
  });

  it("groups rows under their context's name only when fanned out, dropping empty groups", () => {
    const fanned = contextInventory(three, { kind: "all" }, "p", true, nameOf);
    const rows = [{ s: "a" }, { s: "p" }, { s: "gone" }, { s: "a" }];
    const groups = groupByContext(rows, (r) => r.s, fanned, nameOf);
    expect(groups.map((g) => [g.label, g.items.length])).toEqual([["Personal", 1], ["Atlas", 2], ["Former context", 1]]);
    expect(groupByContext(rows, (r) => r.s, { inventory: fanned.inventory, fanned: false }, nameOf)).toEqual([{ label: null, items: rows }]);
    expect(groupByContext([], (r: { s: string }) => r.s, fanned, nameOf)).toEqual([]);
  });

  it("refuses to chunk by less than one", () => {
    expect(chunk([1, 2, 3], 2)).toEqual([[1, 2], [3]]);
    expect(() => chunk([1], 0)).toThrow("chunk: size must be at least 1, got 0");
  });
});

describe("where a new record is saved", () => {
  const base = { multiContext: true, selected: "a" as ContextId, personal: "p" as ContextId, scope: "project" };
  it.each([
    [{ ...base, multiContext: false, globalRule: "refuse" }, { kind: "unshown" }],
    [{ ...base, selected: null, globalRule: "none" }, { kind: "pick" }],
    [{ ...base, globalRule: "refuse" }, { kind: "context", contextId: "a" }],
    [{ ...base, scope: "global", globalRule: "none" }, { kind: "context", contextId: "a" }],
    [{ ...base, scope: "global", globalRule: "refuse" }, { kind: "refused" }],
    [{ ...base, scope: "global", globalRule: "reroute" }, { kind: "context", contextId: "p", note: "review" }],
    [{ ...base, scope: "global", selected: "p", globalRule: "refuse" }, { kind: "context", contextId: "p" }],
    [{ ...base, scope: "global", personal: null, globalRule: "refuse" }, { kind: "context", contextId: "a" }],
  ] as const)("%j", (input, expected) => {
    expect(writeTargetFor(input)).toEqual(expected);
  });
});
