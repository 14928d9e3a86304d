import {
  budgetRole,
  evaluateAdmission,
  extraUsageLine,
  lastGoodValues,
  meterLine,
  meterPace,
  meterTone,
  pollErrorText,
  pollHealth,
  resetInText,
  toUsageSnapshot,
  unreadableMetersText,
  type UsageMeter,
  type UsageSnapshot,
} from "./meters";

const now = Date.parse("2025-06-01T12:00:00Z");
const inMinutes = (m: number) => new Date(now + m * 60_000).toISOString();
const meter = (fields: Partial<UsageMeter> = {}): UsageMeter => ({ id: "m", label: "5h", utilization: 0.5, resetsAt: null, ...fields });
const snap = (fields: Partial<UsageSnapshot> = {}): UsageSnapshot => ({ provider: "claude", ok: true, meters: [meter()], ...fields });

describe("pace and tone", () => {
  it("judges pace only once 1 % of the window has passed", () => {
    expect(meterPace(meter({ windowMinutes: 300, resetsAt: inMinutes(297) }), now)).not.toBeNull();
    expect(meterPace(meter({ windowMinutes: 300, resetsAt: inMinutes(298) }), now)).toBeNull();
    expect(meterPace(meter({ windowMinutes: 0, resetsAt: inMinutes(10) }), now)).toBeNull();
    expect(meterPace(meter({ windowMinutes: 300, resetsAt: "soon" }), now)).toBeNull();
  });

  it("lets the pace outrank the percent", () => {
    const m = meter({ utilization: 0.5, windowMinutes: 100, resetsAt: inMinutes(60) });
    expect(meterPace(m, now)).toBeCloseTo(1.25);
    expect(meterTone(m, 80, now)).toBe("danger");
  });

  it.each([
    [0.49, "ok"],
    [0.5, "warn"],
    [0.8, "danger"],
    [1.7, "danger"],
  ])("without a pace %s is %s", (utilization, tone) => {
    expect(meterTone(meter({ utilization }), 80, now)).toBe(tone);
  });

  it("words resets and meter lines", () => {
    expect([resetInText(inMinutes(90), now), resetInText(inMinutes(120), now), resetInText(inMinutes(5), now)]).toEqual(["1h30m", "2h", "5m"]);
    expect(resetInText(inMinutes(-1), now)).toBeNull();
    expect(meterLine(meter({ utilization: 0.5, windowMinutes: 100, resetsAt: inMinutes(60) }), now)).toBe(
      "5h: 50% used · on pace for 125% by reset · resets in 1h",
    );
    expect(lastGoodValues(snap({ meters: [meter(), meter({ label: "week", utilization: 0.104 })] }))).toBe("5h 50% · week 10%");
  });
});

describe("failing polls", () => {
  it.each([
    ["<html><head><style>b{}</style><script>x()</script></head><body><h1>502 Bad&nbsp;Gateway</h1><!-- c --><p>Tom &amp; &quot;Jerry&quot; &#39;s</p></body></html>", '502 Bad Gateway Tom & "Jerry" \'s'],
    ["<div><br/></div>", "provider returned an error with no readable text"],
    ["rate limited <b", "rate limited"],
  ])("%j reads %j", (error, text) => {
    expect(pollErrorText(error)?.full).toBe(text);
  });

  it("cuts long lines and ignores blank errors", () => {
    expect(pollErrorText("x".repeat(121))?.line).toBe(`${"x".repeat(119)}…`);
    expect(pollErrorText("x".repeat(120))?.line).toHaveLength(120);
    expect(pollErrorText("  ")).toBeNull();
  });

  it.each([
    [{ polledAt: null }, null, "never polled successfully"],
    [{ polledAt: "garbage" }, null, "last good poll time unknown"],
    [{ polledAt: inMinutes(5) }, null, "last good poll time unknown"],
    [{ polledAt: inMinutes(-125) }, "2h", "last good poll 2h ago"],
  ])("a failing poll with %j", (fields, age, lastGood) => {
    expect(pollHealth(snap({ ok: false, ...fields }), now)).toMatchObject({ kind: "failing", age, lastGood });
  });
});

describe("extra usage", () => {
  const headroom = { budgetMeterId: "extra", beyondLimit: false, available: null, detail: null };
  it.each([
    [{ beyondLimit: true, detail: "$3 spent" }, "Extra usage active: $3 spent", true],
    [{ available: true }, "Extra usage ready", false],
    [{ available: null, detail: "no answer" }, "Extra usage unknown: no answer", false],
    [{ available: false, detail: "card declined" }, "Extra usage unavailable: card declined", false],
  ])("%j", (fields, text, live) => {
    expect(extraUsageLine(snap({ headroom: { ...headroom, ...fields } }), now)).toEqual({ text, live, stale: false });
  });

  it("has no line without a detail, and marks a failing poll's line stale", () => {
    expect(extraUsageLine(snap({ headroom }), now)).toBeNull();
    expect(extraUsageLine(snap({ ok: false, polledAt: null, headroom: { ...headroom, beyondLimit: true } }), now)).toEqual({
      text: "Extra usage active (stale: never polled successfully)",
      live: false,
      stale: true,
    });
  });

  it("gives the budget meter its role", () => {
    const s = snap({ meters: [meter(), meter({ id: "extra" })], headroom: { ...headroom, beyondLimit: true } });
    expect(s.meters.map((m) => budgetRole(s, m))).toEqual(["none", "live"]);
    expect(budgetRole({ ...s, ok: false }, s.meters[1]!)).toBe("idle");
  });
});

describe("admission", () => {
  const meters = [meter({ id: "five", utilization: 0.6 }), meter({ id: "week", utilization: 0.7 }), meter({ id: "extra", utilization: 0.2 })];
  const headroom = { budgetMeterId: "extra", beyondLimit: false, available: null, detail: null };

  it.each([
    ["available unknown, not beyond the limit", {}, "week"],
    ["beyond the limit", { beyondLimit: true }, "extra"],
    ["unavailable whatever the limit says", { available: false, beyondLimit: true }, "week"],
    ["available", { available: true }, "extra"],
  ])("paid with extra usage %s controls on %s", (_, fields, id) => {
    expect(evaluateAdmission(snap({ meters, headroom: { ...headroom, ...fields } }), "paid", 0.85).meter?.id).toBe(id);
  });

  it("holds at the threshold inclusive and gates nothing when disabled", () => {
    const held = evaluateAdmission(snap({ meters: [meter({ utilization: 0.85 })] }), "included", 0.85);
    expect(held).toMatchObject({ state: "Held", budget: "included", utilization: 0.85, consequence: "Dispatch holds new workers for this provider." });
    expect(evaluateAdmission(snap({ meters: [meter({ utilization: 0.84 })] }), "paid", 0.85).state).toBe("Ready");
    expect(evaluateAdmission(snap(), "disabled", 0.85)).toMatchObject({ state: "Ungated", budget: "none", meter: null });
    expect(evaluateAdmission(snap({ meters: [] }), "paid", 0.85)).toMatchObject({
      state: "Unknown",
      consequence: "Usage is unavailable; Dispatch currently continues new workers.",
    });
    expect(evaluateAdmission(snap({ meters: [meter({ id: "extra" })], headroom }), "included", 0.85).state).toBe("Unknown");
  });

  it("takes the first of equally used meters", () => {
    const equal = [meter({ id: "a", utilization: 0.5 }), meter({ id: "b", utilization: 0.5 })];
    expect(evaluateAdmission(snap({ meters: equal }), "included", 0.85).meter?.id).toBe("a");
  });
});

describe("toUsageSnapshot", () => {
  const good = { id: "five_hour", label: "5h", utilization: 0.42, resetsAt: null };
  const base = { provider: "claude", ok: true, meters: [good] };

  test.each([
    ["a null meter", null],
    ["a meter without utilization", { id: "d", label: "Day", resetsAt: null }],
    ["a meter whose utilization is a text", { ...good, utilization: "42%" }],
    ["a meter whose label is an object", { ...good, label: {} }],
    ["a meter with an infinite utilization", { ...good, utilization: Infinity }],
    ["a meter with a negative window", { ...good, windowMinutes: -5 }],
  ])("%s is left out and counted; the good one stays", (_, meter) => {
    const snapshot = toUsageSnapshot({ ...base, meters: [good, meter] as UsageMeter[] });
    expect(snapshot.meters).toEqual([good]);
    expect(snapshot.unreadableMeters).toBe(1);
    expect(unreadableMetersText([snapshot, snapshot])).toBe("2 meters could not be read");
  });

  test("a meter without a reset reads as none; every meter read counts nothing", () => {
    const snapshot = toUsageSnapshot({ ...base, meters: [{ id: "x", label: "X", utilization: 1 } as UsageMeter] });
    expect(snapshot.meters).toEqual([{ id: "x", label: "X", utilization: 1, resetsAt: null }]);
    expect(unreadableMetersText([snapshot])).toBeNull();
  });

  test("a time, an error or a headroom of another shape counts as absent", () => {
    const odd = { ...base, polledAt: 5, attemptedAt: {}, error: ["down"], headroom: { budgetMeterId: 3 } } as unknown as UsageSnapshot;
    expect(toUsageSnapshot(odd)).toEqual({ provider: "claude", ok: true, meters: [good] });
    const headroom = { budgetMeterId: "extra", beyondLimit: false, available: null, detail: null };
    expect(toUsageSnapshot({ ...base, polledAt: null, error: "502", headroom }).headroom).toEqual(headroom);
  });
});
