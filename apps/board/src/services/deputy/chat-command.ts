// The chat's slash commands and the texts of held-session failures.
import type { SessionError } from "../../daemons/dispatch-types";

export type ChatCommand =
  | { kind: "pause" }
  | { kind: "resume" }
  | { kind: "end" }
  | { kind: "goal"; goal: string }
  | { kind: "usage"; text: string };

/** A command, or null for a message to the deputy. Case matters: "/PAUSE" is a message. */
export function parseChatCommand(text: string): ChatCommand | null {
  const trimmed = text.trim();
  if (trimmed === "/pause" || trimmed === "/resume" || trimmed === "/end") return { kind: trimmed.slice(1) as "pause" | "resume" | "end" };
  if (trimmed === "/goal") return { kind: "usage", text: "Usage: /goal <text>" };
  const goal = /^\/goal\s([\s\S]*)$/.exec(trimmed);
  if (goal) {
    const rest = (goal[1] ?? "").trim();
    return rest === "" ? { kind: "usage", text: "Usage: /goal <text>" } : { kind: "goal", goal: rest };
  }
  return null;
}

export function sessionErrorText(error: SessionError): string {
  switch (error.status) {
    case 429:
      return "Chat is unavailable: dispatch is already holding its maximum number of held sessions, which are shared with other callers. Close another conversation or wait for an idle one to be evicted (15 minutes).";
    case 503:
      return error.reason === "handing-off"
        ? "Dispatch is handing off to a new daemon; try again in a moment."
        : "This dispatch daemon does not host held sessions.";
    case 0:
      return "the dispatch daemon is not running";
    default:
      return error.message;
  }
}
