// The designer's draft as this tab sees it.
export type SpecScope = { kind: "global" } | { kind: "project"; projectId: string; contextId?: string };

export interface EditorDraft {
  name: string;
  scope: SpecScope;
  text: string;
  savedText: string;
}
