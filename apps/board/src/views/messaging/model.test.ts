import { describe, expect, it } from "vitest";
import type { Message } from "../../services/messaging/message";
import {
  checkAllState,
  markReadToast,
  needResponseCount,
  parseResponse,
  pruneTicked,
  selectionPlan,
  targetText,
  toggleAll,
  unreadInfoIds,
} from "./model";

const msg = (id: string, kind: string, status = "pending", target: Message["target"] = { kind: "user" }): Message => ({
  id,
  kind,
  status,
  target,
});

const inbox = [
  msg("i1", "info"),
  msg("i2", "info", "delivered"),
  msg("i3", "info"),
  msg("h1", "human-ack"),
  msg("h2", "human-ack", "delivered"),
  msg("done", "info", "acknowledged"),
  msg("app", "info", "pending", { kind: "app", appName: "deputy" }),
];

describe("mark all as read", () => {
  it("sends the unread information messages only and counts those that need a response", () => {
    expect(unreadInfoIds(inbox)).toEqual(["i1", "i2", "i3"]);
    expect(needResponseCount(inbox)).toBe(2);
    expect(markReadToast({ acknowledged: 3, alreadyTerminal: 0, notFound: 0 }, 2)).toBe("3 marked read · 2 need a response");
  });

  it("with only response-seeking messages unread there is nothing to mark", () => {
    expect(unreadInfoIds([msg("h", "human-ack")])).toEqual([]);
  });
});

it.each([
  [{ acknowledged: 1, alreadyTerminal: 1, notFound: 1 }, 0, "1 marked read · 1 already handled · 1 no longer listed"],
  [{ acknowledged: 0, alreadyTerminal: 0, notFound: 0 }, 0, "0 marked read"],
])("toast for %j", (result, needResponse, text) => {
  expect(markReadToast(result, needResponse)).toBe(text);
});

it("a ticked selection skips open messages that ask for a response", () => {
  expect(selectionPlan(inbox, new Set(["i1", "h1", "done", "gone"]))).toEqual({ ids: ["i1", "done"], needResponse: 1 });
  expect(selectionPlan(inbox, new Set(["h1", "h2"]))).toEqual({ ids: [], needResponse: 2 });
});

describe("check-all", () => {
  const few = inbox.slice(0, 3);
  it.each([
    [new Set<string>(), "none", ["i1", "i2", "i3"]],
    [new Set(["i1"]), "some", ["i1", "i2", "i3"]],
    [new Set(["i1", "i2", "i3"]), "all", []],
  ])("%j is %s and toggles to %j", (ticked, state, next) => {
    expect(checkAllState(few, ticked)).toBe(state);
    expect([...toggleAll(few, ticked)]).toEqual(next);
  });
  it("drops ticks of messages no longer listed", () => {
    expect([...pruneTicked(few, new Set(["i1", "gone"]))]).toEqual(["i1"]);
  });
});

it.each([
  ["   ", { ok: true, value: undefined }],
  ['{"choice":"approve"}', { ok: true, value: { choice: "approve" } }],
])("response %j", (text, parsed) => {
  expect(parseResponse(text)).toEqual(parsed);
});

it("a response that is not JSON is refused with the parser's message", () => {
  const answer = parseResponse("{approve");
  expect(answer.ok).toBe(false);
  expect(!answer.ok && answer.message).toMatch(/^response is not valid JSON: /);
});

it.each([
  [{ kind: "user" }, "user"],
  [{ kind: "external", outletId: "slack" }, "external:slack"],
  [{ kind: "app", appName: "deputy" }, "app:deputy"],
] as const)("target %j", (target, text) => {
  expect(targetText(target)).toBe(text);
});
