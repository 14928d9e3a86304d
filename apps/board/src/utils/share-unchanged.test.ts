import { shareUnchanged, shareUnchangedInSlices } from "./share-unchanged";

describe("shareUnchanged", () => {
  const a = { id: "a", status: "running", usage: { tokens: 5 } };
  const b = { id: "b", status: "queued", tags: ["x"] };
  const before = { jobs: [a, b], total: 2 };

  it("returns the previous value whole when the new one is equal", () => {
    const next = JSON.parse(JSON.stringify(before)) as typeof before;
    expect(shareUnchanged(before, next)).toBe(before);
  });

  it("keeps unchanged items by id, even when they moved, and replaces the changed ones", () => {
    const changedA = { ...a, usage: { tokens: 6 } };
    const next = shareUnchanged(before, { jobs: [{ ...b, tags: ["x"] }, changedA], total: 2 });
    expect(next).not.toBe(before);
    expect(next.jobs[0]).toBe(b);
    expect(next.jobs[1]).not.toBe(a);
    expect(next.jobs[1]).toEqual(changedA);
    expect(next).toEqual({ jobs: [b, changedA], total: 2 });
  });

  it.each([
    ["an item added", { jobs: [a, b, { id: "c", status: "queued" }], total: 3 }],
    ["an item removed", { jobs: [a], total: 1 }],
    ["a field removed", { jobs: [a, { id: "b", status: "queued" }], total: 2 }],
    ["a field added", { jobs: [a, b], total: 2, extra: null }],
    ["a value becoming null", { jobs: [a, b], total: null }],
    ["the order of equal items", { jobs: [b, a], total: 2 }],
  ])("a difference is kept: %s", (_, changed) => {
    const next = shareUnchanged(before, JSON.parse(JSON.stringify(changed)) as typeof changed);
    expect(next).not.toBe(before);
    expect(next).toEqual(changed);
  });

  it("matches items without an id by position", () => {
    const rows = [{ n: 1 }, { n: 2 }];
    const next = shareUnchanged(rows, [{ n: 1 }, { n: 3 }]);
    expect(next[0]).toBe(rows[0]);
    expect(next[1]).toEqual({ n: 3 });
  });

  it("a value nested past the sharing depth is kept as it came, without overflowing the stack", () => {
    const deep = (n: number) => {
      let v: unknown = "leaf";
      for (let i = 0; i < n; i++) v = { v };
      return v;
    };
    const down = (v: unknown, n: number) => {
      for (let i = 0; i < n; i++) v = (v as { v: unknown }).v;
      return v;
    };
    const next = deep(100_000);
    const shared = shareUnchanged(deep(100_000), next);
    expect(down(shared, 100) === down(next, 100)).toBe(true);
  });
});

describe("shareUnchangedInSlices", () => {
  const rows = Array.from({ length: 3000 }, (_, i) => ({ id: `r${i}`, n: i, tags: ["t"] }));
  const before = { rows, sorted: { rows: [...rows].reverse() }, total: 3000 };
  const copy = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

  it.each([
    ["nothing changed", copy(before)],
    ["one row changed", { ...copy(before), rows: copy(rows).map((r, i) => (i === 7 ? { ...r, n: -1 } : r)) }],
    ["a row removed", { ...copy(before), rows: copy(rows).slice(1) }],
    ["a long list at the top", copy(rows)],
  ])("answers as shareUnchanged does: %s", async (_, next) => {
    const previous = Array.isArray(next) ? rows : before;
    const sliced = await shareUnchangedInSlices(previous, next);
    const whole = shareUnchanged(previous, copy(next));
    expect(sliced).toEqual(whole);
    expect(sliced === previous).toBe(whole === previous);
    if (!Array.isArray(next) && !Array.isArray(sliced)) {
      const s = sliced as typeof before;
      const w = whole as typeof before;
      expect(s.rows.map((r, i) => r === before.rows[i])).toEqual(w.rows.map((r, i) => r === before.rows[i]));
    }
  });

  it("lets the page run while it compares a long list", async () => {
    let ran = 0;
    const ticking = setInterval(() => (ran += 1), 0);
    const many = Array.from({ length: 60_000 }, (_, i) => ({ id: `m${i}`, a: { b: [i, i + 1] } }));
    try {
      await shareUnchangedInSlices(many, copy(many));
    } finally {
      clearInterval(ticking);
    }
    expect(ran).toBeGreaterThan(1);
  });
});
