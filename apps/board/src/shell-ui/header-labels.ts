// Texts of the header's counters.

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function deputyWaitingAriaLabel(count: number): string {
  return `${plural(count, "Deputy escalation", "Deputy escalations")} waiting`;
}

export type MessageSeverity = "info" | "warning" | "error";

/** The bell's accessible name: "Messages", or the unread count with the errors among them; then the list's last failure. */
export function bellAriaLabel(unread: number, errors: number, readError: string | null = null): string {
  const counted = unread === 0 ? "Messages" : plural(unread, "unread message", "unread messages");
  const base = errors > 0 ? `${counted}, ${plural(errors, "error", "errors")}` : counted;
  return readError === null ? base : `${base}, ${bellReadFailed(readError)}`;
}

/** What the bell and its list say when the unread list could not be read. */
export function bellReadFailed(readError: string, sentence = false): string {
  return `${sentence ? "Unread" : "unread"} messages could not be read: ${readError}`;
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
