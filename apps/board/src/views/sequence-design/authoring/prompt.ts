// The prompt and the dispatch payload of one authoring turn.
import type { DraftTurn } from "./draft-store";

export const AUTHORING_PRIORITY = 1;
export const FORBIDDEN_SEQUENCE_COMMANDS = ["create", "clone", "edit", "delete", "import"] as const;
export const PROMPT_TURN_LIMIT = 6;
const SKILL = "orlim-sequence-authoring";
const CHECKOUT_SKILL = "sequence-authoring";

/** Not validated yet (undefined), clean (null), or the validation message. */
export type Verdict = string | null | undefined;

/** Backticks one longer than the longest run in the text, at least three. */
export function fenceFor(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  return "`".repeat(Math.max(3, longest + 1));
}

export interface PromptInput {
  draftPath: string;
  draftText: string;
  instruction: string;
  lastValidate: Verdict;
  turns: readonly DraftTurn[];
}

export function buildAuthoringPrompt({ draftPath, draftText, instruction, lastValidate, turns }: PromptInput): string {
  const verdict = lastValidate !== undefined ? lastValidate : (turns.at(-1)?.validateError ?? null);
  const fence = fenceFor(draftText);
  const body = draftText.endsWith("\n") ? draftText : `${draftText}\n`;
  const guidance =
    turns.length === 0 || verdict !== null
      ? ["Read it rather than guessing, and do not take the current contents of the", "file as the whole vocabulary."]
      : [
          "The draft below already compiles, so work from it rather than re-reading",
          "the skill; open the skill if you need a key the draft does not already use.",
        ];
  const earlier =
    turns.length === 0
      ? ["This is the first turn."]
      : turns
          .slice(-PROMPT_TURN_LIMIT)
          .flatMap((t) => [`- asked: ${t.instruction}`, `  did: ${t.summary.trim() || `(${t.outcome})`}`]);
  const forbidden = FORBIDDEN_SEQUENCE_COMMANDS.map((c) => `\`sequence ${c}\``).join(", ");
  const lines = [
    `You are editing one file: ${draftPath}`,
    "",
    "It is a **draft** of a orlim declarative sequence, held outside any live",
    "sequences directory. It is not installed and nothing can run it. The operator",
    "installs it themselves from the board window that dispatched you, so it is safe",
    "to leave it in any state you can explain.",
    "",
    "The complete reference for the format and the lifecycle CLI is one skill,",
    `registered as ${SKILL} on a host orlim has installed its skills`,
    `on, and as ${CHECKOUT_SKILL} inside a orlim checkout.`,
    ...guidance,
    "",
    "## What the operator asked for",
    "",
    instruction.trim(),
    "",
    "## The draft as it stands",
    "",
    `${fence}yaml`,
    `${body}${fence}`,
    "",
    "## What the compiler last said about it",
    "",
    verdict === null ? "It compiles cleanly." : verdict.trim(),
    "",
    "## Earlier turns",
    "",
    ...earlier,
    "",
    "## How to finish",
    "",
    `1. Write the whole file back to ${draftPath}. Never write it anywhere else, and`,
    "   never create a second file beside it.",
    `2. Run \`orlim sequence validate ${draftPath}\` and fix what it reports, until it`,
    "   is clean or until you can say precisely why it is not.",
    `3. Do not run ${forbidden}. Installing`,
    "   the draft is the operator's action, from the window that dispatched you.",
    "4. End with one short paragraph saying what you changed and what you left alone.",
    "   The operator reads that paragraph beside the file, so write it for someone",
    "   who can already see the diff.",
  ];
  return lines.map((line) => `${line}\n`).join("");
}

export function authoringJobPayload({ draftDir, prompt }: { draftDir: string; prompt: string }) {
  return {
    project: { name: "sequence-authoring", workingDir: draftDir },
    llm: { model: "default", executionMode: "print" },
    agent: { orientation: "implementer" },
    prompt,
    writeScope: [] as string[],
    attachBrainMcp: false,
    autoPopulateMemory: false,
    captureFollowups: false,
  };
}
