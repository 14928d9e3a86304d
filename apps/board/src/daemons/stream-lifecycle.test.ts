import { afterOutcome, defaultStreamRules, freshMemory, opened, withRetry, type StreamMemory, type StreamOutcome } from "./stream-lifecycle";

const rules = defaultStreamRules;
const memory = (over: Partial<StreamMemory> = {}): StreamMemory => ({ ...freshMemory(rules), ...over });

describe("what a connection's end leads to", () => {
  it.each<[string, StreamMemory, StreamOutcome, string, number | null, Partial<StreamMemory>]>([
    ["a stream the daemon ended", memory(), { kind: "ended" }, "the dispatch daemon ended the event stream; reconnecting", 3000, {}],
    ["an ended stream after retry 0 waits the floor", memory({ retryMs: 0 }), { kind: "ended" }, "the dispatch daemon ended the event stream; reconnecting", 1000, {}],
    ["an ended stream after retry 2500", memory({ retryMs: 2500 }), { kind: "ended" }, "the dispatch daemon ended the event stream; reconnecting", 2500, {}],
    ["an ended stream forgets the drops past a limit", memory({ limitStrikes: 3 }), { kind: "ended" }, "the dispatch daemon ended the event stream; reconnecting", 3000, { limitStrikes: 0 }],
    ["no daemon on the port", memory(), { kind: "unreachable" }, "the dispatch daemon is not running", 3000, {}],
    ["no answer in time", memory(), { kind: "timeout", ms: 10_000 }, "the dispatch daemon did not answer within 10 s", 3000, {}],
    ["a refusal backs off and doubles", memory({ refusedDelayMs: 4000 }), { kind: "refused", status: 401 }, "the dispatch daemon refused the event stream (HTTP 401)", 4000, { refusedDelayMs: 8000 }],
    ["a refusal's delay stops growing at its cap", memory({ refusedDelayMs: 30_000 }), { kind: "refused", status: 503 }, "the dispatch daemon refused the event stream (HTTP 503)", 30_000, { refusedDelayMs: 30_000 }],
    ["an answer that is not a stream backs off as a refusal", memory(), { kind: "not-a-stream" }, "the dispatch daemon answered something other than an event stream", 1000, { refusedDelayMs: 2000 }],
    ["204 ends it", memory(), { kind: "refused", status: 204 }, "the dispatch daemon refused the event stream (HTTP 204)", null, {}],
    ["a line past the limit doubles the delay", memory(), { kind: "limit", what: "a line longer than 1 MiB" }, "the event stream was dropped: a line longer than 1 MiB", 6000, { limitStrikes: 1 }],
    ["drops in a row stop at the limit's cap", memory({ limitStrikes: 4 }), { kind: "limit", what: "an event longer than 1 MiB" }, "the event stream was dropped: an event longer than 1 MiB", 10_000, { limitStrikes: 5 }],
    ["a flood counts as a drop past a limit", memory({ retryMs: 0 }), { kind: "flood" }, "the event stream was dropped: events came faster than the board can apply them", 2000, { limitStrikes: 1 }],
  ])("%s", (_, before, outcome, reason, delayMs, changed) => {
    const next = afterOutcome(before, outcome, rules, "dispatch");
    expect(next.state).toEqual(delayMs === null ? { kind: "closed", reason } : { kind: "backing-off", reason, delayMs });
    expect(next.memory).toEqual({ ...before, ...changed });
  });

  it("never reconnects sooner than the floor, whatever the rules around it", () => {
    const eager = { ...rules, reconnectMs: 0, backoff: { initialMs: 0, maxMs: 0 }, limitCapMs: 0 };
    const outcomes: StreamOutcome[] = [{ kind: "ended" }, { kind: "unreachable" }, { kind: "refused", status: 500 }, { kind: "limit", what: "x" }, { kind: "flood" }];
    for (const outcome of outcomes) {
      const { state } = afterOutcome(withRetry(freshMemory(eager), 0), outcome, eager, "messaging");
      expect(state.kind === "backing-off" && state.delayMs, outcome.kind).toBe(rules.floorMs);
    }
  });

  it("an open stream clears the refusals' back-off but keeps the drops in a row and the daemon's retry", () => {
    expect(opened(memory({ refusedDelayMs: 16_000, limitStrikes: 2, retryMs: 5000 }), rules)).toEqual(memory({ limitStrikes: 2, retryMs: 5000 }));
  });
});
