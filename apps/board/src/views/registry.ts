import {
  BookOpen,
  Bot,
  Brain,
  CalendarClock,
  Castle,
  CodeXml,
  FolderGit2,
  Gauge,
  Inbox,
  Lightbulb,
  ListOrdered,
  Network,
  PencilRuler,
  SlidersHorizontal,
  Workflow,
  Wrench,
} from "lucide-react";
import { isDevelopmentBuild } from "./build-id";
import { lazyView } from "./lazy-view";
import type { ViewEntry } from "./types";

// Each view is its own module, so each becomes its own chunk fetched on first visit.
/** Every view, in sidebar and mounting order. */
export const viewRegistry: readonly ViewEntry[] = [
  { id: "foreman", label: "Foreman", icon: Castle, section: "orchestration", component: lazyView(() => import("./foreman/ForemanView"), "ForemanView") },
  { id: "scheduler", label: "Scheduler", icon: CalendarClock, section: "orchestration", component: lazyView(() => import("./scheduler/SchedulerView"), "SchedulerView") },
  { id: "deputy", label: "Deputy", icon: Bot, section: "orchestration", component: lazyView(() => import("./deputy/DeputyView"), "DeputyView") },
  { id: "sequence", label: "Sequence", icon: Workflow, section: "orchestration", component: lazyView(() => import("./sequence/SequenceView"), "SequenceView") },
  { id: "dispatch", label: "Dispatch", icon: ListOrdered, section: "orchestration", component: lazyView(() => import("./dispatch/DispatchView"), "DispatchView") },
  {
    id: "brain",
    label: "Brain",
    icon: Network,
    section: "knowledge",
    readOnly: { apps: ["brain", "directives"] },
    component: lazyView(() => import("./brain/BrainView"), "BrainView"),
  },
  { id: "memory", label: "Memory", icon: Brain, section: "knowledge", component: lazyView(() => import("./memory/MemoryView"), "MemoryView") },
  { id: "library", label: "Library", icon: BookOpen, section: "knowledge", component: lazyView(() => import("./library/LibraryView"), "LibraryView") },
  { id: "code-index", label: "Code Index", icon: CodeXml, section: "knowledge", component: lazyView(() => import("./code-index/CodeIndexView"), "CodeIndexView") },
  { id: "ideas", label: "Ideas", icon: Lightbulb, section: "knowledge", component: lazyView(() => import("./ideas/IdeasView"), "IdeasView") },
  {
    id: "sequence-design",
    label: "Sequence Design",
    icon: PencilRuler,
    section: "system",
    component: lazyView(() => import("./sequence-design/SequenceDesignView"), "SequenceDesignView"),
  },
  { id: "projects", label: "Projects", icon: FolderGit2, section: "system", component: lazyView(() => import("./projects/ProjectsView"), "ProjectsView") },
  { id: "messaging", label: "Messaging", icon: Inbox, section: "system", component: lazyView(() => import("./messaging/MessagingView"), "MessagingView") },
  { id: "usage", label: "Usage", icon: Gauge, section: "system", component: lazyView(() => import("./usage/UsageView"), "UsageView") },
  { id: "settings", label: "Settings", icon: SlidersHorizontal, section: "system", component: lazyView(() => import("./settings/SettingsView"), "SettingsView") },
  {
    id: "dev-tools",
    label: "Dev Tools",
    icon: Wrench,
    section: "system",
    devOnly: true,
    component: lazyView(() => import("./dev-tools/DevToolsView"), "DevToolsView"),
  },
];

/** The rows a build shows: development-only rows only in development builds. */
export function selectRegisteredViews(rows: readonly ViewEntry[], developmentBuild: boolean): readonly ViewEntry[] {
  return rows.filter((row) => developmentBuild || !row.devOnly);
}

/** The views the sidebar, the view host and the initial-view choice use. */
export const registeredViews: readonly ViewEntry[] = selectRegisteredViews(viewRegistry, isDevelopmentBuild);
