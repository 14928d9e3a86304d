// Texts of the header's counters.

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function deputyWaitingAriaLabel(count: number): string {
  return `${plural(count, "Deputy escalation", "Deputy escalations")} waiting`;
}

export type MessageSeverity = "info" | "warning" | "error";

/** The bell's accessible name: "Messages", or the unread count with the errors among them. */
export function bellAriaLabel(unread: number, errors: number): string {
  if (unread === 0) return "Messages";
  const base = plural(unread, "unread message", "unread messages");
  return errors > 0 ? `${base}, ${plural(errors, "error", "errors")}` : base;
}

/** The count on the bell's badge, capped at "9+". */
export function bellBadgeText(unread: number): string {
  return unread > 9 ? "9+" : String(unread);
}

const rank: Record<MessageSeverity, number> = { info: 0, warning: 1, error: 2 };

/** The highest severity among the unread messages (info when there are none). */
export function highestSeverity(severities: Iterable<MessageSeverity>): MessageSeverity {
  let highest: MessageSeverity = "info";
  for (const severity of severities) if (rank[severity] > rank[highest]) highest = severity;
  return highest;
}
