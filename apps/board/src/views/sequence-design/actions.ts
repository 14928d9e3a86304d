// The designer's write actions with their gating, apart from the panels.
import { editSequence, validateSequence, type SpecScope } from "../../services/sequence/design";
import { draftLabel, stripStagedPaths } from "./model";

export type SaveOutcome =
  | { kind: "invalid"; message: string }
  | { kind: "refused"; message: string }
  | { kind: "failed"; message: string }
  | { kind: "saved"; notice: string };

/** Validates first; only a clean text is handed to `edit`. */
export async function validateThenSave(name: string, scope: SpecScope, text: string, baseDir: string | null): Promise<SaveOutcome> {
  const valid = await validateSequence(text, baseDir);
  if (!valid.ok) return { kind: "invalid", message: stripStagedPaths(valid.error.message, draftLabel(name)) };
  const saved = await editSequence(name, scope, text);
  if (saved.ok) return { kind: "saved", notice: saved.value.notice };
  return saved.error.refusal
    ? { kind: "refused", message: stripStagedPaths(saved.error.message, draftLabel(name)) }
    : { kind: "failed", message: saved.error.message };
}
