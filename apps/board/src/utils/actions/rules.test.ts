import { actionStep, idleAction, sameInput, stateFor, type ActionEvent, type ActionState } from "./rules";

type S = ActionState<string, number>;
const running: S = { kind: "running", input: "a", answered: null };
const waiting: S = { kind: "running", input: "a", answered: { answer: 1 } };
const settled: S = { kind: "settled", input: "a", answer: 1 };
const failed: S = { kind: "failed", input: "a", message: "no" };

describe("actionStep: every rule, state × event", () => {
  test.each<[string, S, ActionEvent<string, number>, S, boolean]>([
    // press
    ["a press from idle runs with its input", idleAction, { type: "press", input: "a" }, running, true],
    ["a press after an answer runs again", settled, { type: "press", input: "b" }, { kind: "running", input: "b", answered: null }, true],
    ["a press after a failure runs again", failed, { type: "press", input: "a" }, running, true],
    ["a second press while it runs sends nothing", running, { type: "press", input: "b" }, running, false],
    ["a press after the success, before its read lands, sends nothing", waiting, { type: "press", input: "a" }, waiting, false],
    // answer / landed
    ["an answer settles with the input it ran with", running, { type: "answer", answer: 1, follows: false }, settled, false],
    ["an answer that asked for a read stays running with it", running, { type: "answer", answer: 1, follows: true }, waiting, false],
    ["the read landing settles with the answer", waiting, { type: "landed" }, settled, false],
    ["a landing with no answer waiting changes nothing", running, { type: "landed" }, running, false],
    ["an answer when nothing runs changes nothing", settled, { type: "answer", answer: 2, follows: false }, settled, false],
    ["a second answer while its read is out changes nothing", waiting, { type: "answer", answer: 2, follows: false }, waiting, false],
    // fail
    ["a failure keeps its text and input", running, { type: "fail", message: "no" }, failed, false],
    ["a failure when nothing runs changes nothing", idleAction, { type: "fail", message: "no" }, idleAction, false],
    // put / reset
    ["an answer from elsewhere settles an idle target", idleAction, { type: "put", input: "a", answer: 1 }, settled, false],
    ["an answer from elsewhere replaces a failure", failed, { type: "put", input: "a", answer: 1 }, settled, false],
    ["an answer from elsewhere waits for no running action", running, { type: "put", input: "b", answer: 2 }, running, false],
    ["reset forgets an answer", settled, { type: "reset" }, idleAction, false],
    ["reset forgets a failure", failed, { type: "reset" }, idleAction, false],
    ["reset leaves a running action", running, { type: "reset" }, running, false],
  ])("%s", (_, before, event, after, runs) => {
    const [next, effect] = actionStep(before, event);
    expect(next).toEqual(after);
    expect(effect.run).toBe(runs);
    if (!runs && JSON.stringify(after) === JSON.stringify(before)) expect(next).toBe(before);
  });
});

describe("stateFor: an answer marks only the input it ran with", () => {
  test.each<[string, S, string, S["kind"]]>([
    ["the answer for the shown text", settled, "a", "settled"],
    ["an answer for another text is none", settled, "b", "idle"],
    ["a failure for another text is none", failed, "b", "idle"],
    ["a running action is busy whatever is shown", running, "b", "running"],
  ])("%s", (_, state, shown, kind) => {
    expect(stateFor(state, shown).kind).toBe(kind);
  });

  test.each<[string, unknown, unknown, boolean]>([
    ["objects with their fields in another order", { a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    ["a changed value", { a: 1 }, { a: 2 }, false],
    ["no input and no input", undefined, undefined, true],
    ["a text and the same text", "x", "x", true],
  ])("sameInput: %s", (_, a, b, same) => {
    expect(sameInput(a, b)).toBe(same);
  });
});
