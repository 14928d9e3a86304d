// One messaging message, as the messaging program and daemon report it.
import { hasNumbers, hasStrings, isObject } from "../../bridge/guards";

export type MessageTarget = { kind: "user" } | { kind: "external"; outletId?: string } | { kind: string; appName?: string };

export interface Message {
  id: string;
  kind: string;
  status: string;
  target: MessageTarget;
  severity?: string;
  title?: string;
  body?: string;
  sourceApp?: string;
  sourceRef?: Record<string, unknown> | null;
  deepLink?: string | null;
  requiresResponse?: boolean;
  createdAt?: string | null;
  deliveredAt?: string | null;
  acknowledgedAt?: string | null;
  expiredAt?: string | null;
  failedAt?: string | null;
  response?: unknown;
  [member: string]: unknown;
}

export function isMessage(value: unknown): value is Message {
  return hasStrings(value, "id", "kind", "status") && hasStrings(value.target, "kind");
}

/** What the acknowledge and find answers hold: objects with an id. */
export function hasMessageId(value: unknown): value is Message {
  return isObject(value) && typeof value.id === "string";
}

export function isUnreadUserMessage(message: Message): boolean {
  return message.target.kind === "user" && (message.status === "pending" || message.status === "delivered");
}

export interface AckManyResult {
  acknowledged: number;
  alreadyTerminal: number;
  notFound: number;
}

export function isAckManyResult(value: unknown): value is AckManyResult {
  return hasNumbers(value, "acknowledged", "alreadyTerminal", "notFound");
}
