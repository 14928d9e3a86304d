// Pure rules of the sequence designer: scopes, drafts, names, permissions.

/** Where a sequence file lives. */
export type SpecScope = { kind: "global" } | { kind: "project"; projectId: string; contextId?: string };

/** The editor's buffer over one sequence's YAML source. */
export interface EditorDraft {
  name: string;
  scope: SpecScope;
  text: string;
  savedText: string;
}

export const isDirty = (draft: EditorDraft): boolean => draft.text !== draft.savedText;
