import type { ComponentType, LazyExoticComponent } from "react";
import type { LucideIcon } from "lucide-react";

export type ViewId =
  | "foreman"
  | "scheduler"
  | "deputy"
  | "sequence"
  | "dispatch"
  | "brain"
  | "memory"
  | "library"
  | "code-index"
  | "ideas"
  | "sequence-design"
  | "projects"
  | "messaging"
  | "usage"
  | "settings"
  | "dev-tools";

export type ViewSectionId = "orchestration" | "knowledge" | "system";

export interface ViewSection {
  id: ViewSectionId;
  label: string;
}

/** Sidebar order of the sections. */
export const viewSections: readonly ViewSection[] = [
  { id: "orchestration", label: "Orchestration" },
  { id: "knowledge", label: "Knowledge" },
  { id: "system", label: "System" },
];

export interface ViewEntry {
  id: ViewId;
  label: string;
  icon: LucideIcon;
  /** Loaded on the view's first visit; the view takes no props. */
  component: LazyExoticComponent<ComponentType>;
  section: ViewSectionId;
  /** Exists only in development builds. */
  devOnly?: boolean;
  /** The view only reads the data of these program apps. */
  readOnly?: { apps: readonly string[] };
}

/** What a view is asked to show when it is navigated to. */
export type NavigationIntent =
  | { kind: "row"; id: string }
  | { kind: "review" }
  | { kind: "create" }
  | { kind: "launch-run"; sequence: string; project?: string; input?: unknown };

/** The pending navigation; the view it names consumes it once. */
export interface NavigationTarget {
  view: ViewId;
  intent: NavigationIntent;
}
