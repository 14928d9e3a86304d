// The inbox's pure rules: which messages are unread, what a bulk acknowledgement sends, and its toast.
import { parseJson } from "../../bridge/json";
import type { AckManyResult, Message, MessageTarget } from "../../services/messaging/message";
import { isUnreadUserMessage } from "../../services/messaging/message";

export const MESSAGE_LIST_LIMIT = 100;

export const MESSAGE_STATUS_CLASSES: Record<string, string> = {
  pending: "text-yellow",
  delivered: "text-blue",
  acknowledged: "text-green",
  expired: "text-text-dim",
  failed: "text-red",
};

export function targetText(target: MessageTarget): string {
  if (target.kind === "user") return "user";
  if (target.kind === "external") return `external:${"outletId" in target ? (target.outletId ?? "") : ""}`;
  return `app:${"appName" in target ? (target.appName ?? "") : ""}`;
}

export const isOpenMessage = (m: Message): boolean => m.status === "pending" || m.status === "delivered";
export const needsResponse = (m: Message): boolean => m.kind === "human-ack";

/** The ids of unread user messages of kind "info": what "Mark all as read" acknowledges. */
export function unreadInfoIds(messages: readonly Message[]): string[] {
  return messages.filter((m) => isUnreadUserMessage(m) && m.kind === "info").map((m) => m.id);
}

export function needResponseCount(messages: readonly Message[]): number {
  return messages.filter((m) => isUnreadUserMessage(m) && needsResponse(m)).length;
}

export interface BulkPlan {
  ids: string[];
  /** Ticked messages left unread because they ask for a response. */
  needResponse: number;
}

/**
 * What "Mark <n> as read" sends for the ticked messages: a message that still asks
 * for a response is skipped, so a bulk click can never answer it without a response.
 */
export function selectionPlan(messages: readonly Message[], ticked: ReadonlySet<string>): BulkPlan {
  const chosen = messages.filter((m) => ticked.has(m.id));
  const skipped = chosen.filter((m) => needsResponse(m) && isOpenMessage(m));
  return { ids: chosen.filter((m) => !skipped.includes(m)).map((m) => m.id), needResponse: skipped.length };
}

export function markReadToast(result: AckManyResult, needResponse: number): string {
  const parts = [`${result.acknowledged} marked read`];
  if (needResponse > 0) parts.push(`${needResponse} need a response`);
  if (result.alreadyTerminal > 0) parts.push(`${result.alreadyTerminal} already handled`);
  if (result.notFound > 0) parts.push(`${result.notFound} no longer listed`);
  return parts.join(" · ");
}

export type CheckAllState = "all" | "some" | "none";

export function checkAllState(messages: readonly Message[], ticked: ReadonlySet<string>): CheckAllState {
  const count = messages.filter((m) => ticked.has(m.id)).length;
  if (count === 0) return "none";
  return count === messages.length ? "all" : "some";
}

/** Check-all: clears when everything is ticked, otherwise ticks every listed message. */
export function toggleAll(messages: readonly Message[], ticked: ReadonlySet<string>): Set<string> {
  return checkAllState(messages, ticked) === "all" ? new Set() : new Set(messages.map((m) => m.id));
}

/** The ticked ids still listed after a reload. */
export function pruneTicked(messages: readonly Message[], ticked: ReadonlySet<string>): Set<string> {
  const listed = new Set(messages.map((m) => m.id));
  return new Set([...ticked].filter((id) => listed.has(id)));
}

/** The response to send: none for blank text, the parsed JSON, or the parser's complaint. */
export function parseResponse(text: string): { ok: true; value: unknown } | { ok: false; message: string } {
  if (text.trim() === "") return { ok: true, value: undefined };
  const parsed = parseJson(text);
  return parsed.ok ? parsed : { ok: false, message: `response is not valid JSON: ${parsed.error.message}` };
}
