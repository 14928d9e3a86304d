// One messaging message, as the messaging program and daemon report it.
import { hasNumbers, hasStrings, isObject, textOrNull } from "../../bridge/guards";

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

const optionalTexts = ["severity", "title", "body", "sourceApp"] as const;
const times = ["createdAt", "deliveredAt", "acknowledgedAt", "expiredAt", "failedAt"] as const;

/** A checked message with its other members as the views read them: one of another type counts as absent. */
export function readableMessage(message: Message): Message {
  const readable: Message = { ...message, target: readableTarget(message.target) };
  for (const key of optionalTexts) if (typeof message[key] !== "string") delete readable[key];
  for (const key of times) if (key in message) readable[key] = textOrNull(message[key]);
  if ("deepLink" in message) readable.deepLink = textOrNull(message.deepLink);
  if ("requiresResponse" in message) readable.requiresResponse = message.requiresResponse === true;
  if ("sourceRef" in message) readable.sourceRef = isObject(message.sourceRef) ? message.sourceRef : null;
  return readable;
}

function readableTarget(target: MessageTarget): MessageTarget {
  const members = target as Record<string, unknown>;
  const readable: Record<string, unknown> = { kind: target.kind };
  for (const key of ["outletId", "appName"]) if (typeof members[key] === "string") readable[key] = members[key];
  return readable as MessageTarget;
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
