// The rules of an authoring turn's life, apart from the components.
import type { DraftTurn, TurnOutcome } from "./draft-store";

export const AUTHORING_TERMINAL_STATUSES: ReadonlySet<string> = new Set(["success", "error", "crashed", "cancelled", "api_error"]);

/** The dispatch daemon no longer knows the job (HTTP 404). */
export const isJobGone = (message: string, jobId: string): boolean => message === `job not found: ${jobId}`;

export function finishedOutcome(failed: boolean, validateError: string | null): TurnOutcome {
  if (failed) return "error";
  return validateError === null ? "ok" : "invalid";
}

export function finishTurn(
  turn: DraftTurn,
  result: { failed: boolean; summary: string; validateError: string | null; endedAt: string },
): DraftTurn {
  return {
    ...turn,
    endedAt: result.endedAt,
    outcome: finishedOutcome(result.failed, result.validateError),
    summary: result.summary,
    validateError: result.validateError,
  };
}

/** The turn that is still running: the last one, when pending. */
export const pendingTurnOf = (turns: readonly DraftTurn[]): DraftTurn | null => {
  const last = turns.at(-1);
  return last?.outcome === "pending" ? last : null;
};

/** The turns with this one put in place of the turn of the same job, or added. */
export function withTurn(turns: readonly DraftTurn[], turn: DraftTurn): DraftTurn[] {
  const at = turns.findIndex((t) => t.jobId === turn.jobId);
  return at >= 0 ? turns.map((t, i) => (i === at ? turn : t)) : [...turns, turn];
}

/**
 * Whether putting a turn's text into the editor would lose the operator's
 * work: the editor holds something other than what the chat last left there
 * and other than the incoming text.
 */
export const overwritesEdits = (editorText: string, lastSynced: string, incoming: string): boolean =>
  editorText !== lastSynced && editorText !== incoming;
