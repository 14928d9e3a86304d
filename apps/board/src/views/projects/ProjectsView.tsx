import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { FolderPlus, RefreshCw } from "lucide-react";
import { ActiveContextLabel, ContextFilter, useContextInventory, useContextSelection, useOnContextChange, useWriteTarget } from "../../contexts";
import type { ContextId } from "../../contexts/types";
import type { Project } from "../../services/projects/client";
import { Button } from "../../ui/Button";
import { EmptyState } from "../../ui/EmptyState";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { useClockFormat } from "../../utils/clock-format";
import { useNavigation } from "../navigation";
import { BindPanel } from "./BindPanel";
import { loadProjects, type ProjectsData } from "./load";
import { collapsedKey, parseCollapsed, projectForest, type ShareOffer } from "./model";
import { ProjectEditor } from "./ProjectEditor";
import { ProjectTree } from "./ProjectTree";
import { SharePanel } from "./SharePanel";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

type ListState = { kind: "loading" } | { kind: "error"; message: string } | ({ kind: "ready" } & ProjectsData);

export type ProjectEditorState =
  | { mode: "none" }
  | { mode: "create" }
  | { mode: "edit"; project: Project }
  | { mode: "bind"; project: Project }
  | { mode: "share"; project: Project; offer: ShareOffer };

const none: ProjectEditorState = { mode: "none" };
const scoped = (contextId: ContextId | undefined) => (contextId ? { contextId } : undefined);

function readCollapsed(): Set<string> {
  try {
    return parseCollapsed(window.localStorage.getItem(collapsedKey));
  } catch {
    return new Set();
  }
}

export function ProjectsView() {
  const inventory = useContextInventory();
  const directory = useContextSelection();
  const { pendingTarget, clearTarget } = useNavigation();
  const { formatTimestamp } = useClockFormat();
  const writeTarget = useWriteTarget("project", "none");
  const [list, setList] = useState<ListState>({ kind: "loading" });
  const [editor, setEditor] = useState<ProjectEditorState>(none);
  const [collapsed, setCollapsed] = useState<Set<string>>(readCollapsed);
  const [ratio, setRatio] = useSplitRatio("board:projects-split-ratio", 0.6, 0.3);
  const latest = useRef(0);

  const { entries, selectedContextId, defaultEntry, personalContextId, refresh: refreshDirectory } = directory;
  const load = useCallback(async () => {
    if (!inventory.loaded) return;
    const ticket = ++latest.current;
    const answer = await loadProjects(inventory, {
      entries,
      selectedContextId,
      defaultContextId: defaultEntry?.tenantId ?? null,
      personalContextId,
    });
    if (ticket !== latest.current) return;
    if (!answer.ok) return setList({ kind: "error", message: answer.error.message });
    setList({ kind: "ready", ...answer.value });
    // An open panel keeps its form but compares against what is stored now.
    setEditor((current) => {
      if (current.mode !== "edit") return current;
      const fresh = answer.value.projects.find((p) => p.id === current.project.id);
      return fresh ? { mode: "edit", project: fresh } : current;
    });
  }, [inventory, entries, selectedContextId, defaultEntry, personalContextId]);

  useEffect(() => {
    void load();
  }, [load]);
  useEffect(
    () => () => {
      latest.current++;
    },
    [],
  );

  useOnContextChange(() => setEditor((current) => (current.mode === "create" ? current : none)));

  useEffect(() => {
    if (pendingTarget?.view !== "projects") return;
    if (pendingTarget.intent.kind === "create") setEditor({ mode: "create" });
    clearTarget();
  }, [pendingTarget, clearTarget]);

  const toggle = (id: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      // Storage that refuses the write (full, or switched off) still lets the tree fold.
      try {
        window.localStorage.setItem(collapsedKey, JSON.stringify([...next]));
      } catch {
        /* kept for this session only */
      }
      return next;
    });

  const rows = useMemo(() => (list.kind === "ready" ? projectForest(list.projects) : []), [list]);
  const contextOf = list.kind === "ready" ? list.contextOf : new Map<string, ContextId>();
  const bindContext = selectedContextId ?? defaultEntry?.tenantId ?? undefined;

  const select = (project: Project) =>
    setEditor(list.kind === "ready" && list.unboundIds.has(project.id) ? { mode: "bind", project } : { mode: "edit", project });
  const close = () => setEditor(none);
  const done = () => {
    close();
    void load();
  };
  const projectOptions = (project: Project) => scoped(contextOf.get(project.id) ?? undefined);

  const panel = (() => {
    switch (editor.mode) {
      case "none":
        return null;
      case "create":
        return (
          <ProjectEditor
            key="create"
            project={null}
            offer={undefined}
            runOptions={scoped(selectedContextId)}
            writeTarget={writeTarget}
            onDone={done}
            onPartlySaved={() => void load()}
            onShare={() => undefined}
            onClose={close}
          />
        );
      case "edit":
        return (
          <ProjectEditor
            key={`edit:${editor.project.id}`}
            project={editor.project}
            offer={list.kind === "ready" ? list.offers.get(editor.project.id) : undefined}
            runOptions={projectOptions(editor.project)}
            writeTarget={writeTarget}
            onDone={done}
            onPartlySaved={() => void load()}
            onShare={(offer) => setEditor({ mode: "share", project: editor.project, offer })}
            onClose={close}
          />
        );
      case "bind":
        return (
          <BindPanel
            key={`bind:${editor.project.id}`}
            project={editor.project}
            contextId={inventory.fanned ? (contextOf.get(editor.project.id) ?? undefined) : bindContext}
            runOptions={projectOptions(editor.project)}
            onBound={() => void load()}
            onClose={close}
          />
        );
      case "share":
        return <SharePanel key={`share:${editor.project.id}`} project={editor.project} offer={editor.offer} onShared={() => void load()} onClose={close} />;
    }
  })();

  const selectedId = editor.mode === "none" || editor.mode === "create" ? null : editor.project.id;
  const body =
    list.kind === "loading" ? (
      <p className="text-text-muted">Loading projects…</p>
    ) : list.kind === "error" ? (
      <p className="rounded border border-red bg-red-light p-2 text-red">project list failed, {list.message}</p>
    ) : list.projects.length === 0 ? (
      <EmptyState title="No projects yet, add one with “New project”." />
    ) : (
      <div className="h-full overflow-auto">
        <ProjectTree
          rows={rows}
          collapsed={collapsed}
          onToggle={toggle}
          selectedId={selectedId}
          onSelect={select}
          unboundIds={list.unboundIds}
          offers={list.offers}
          contextOf={list.contextOf}
          fanned={inventory.fanned}
          nameOf={inventory.nameOf}
          formatTimestamp={formatTimestamp}
        />
      </div>
    );

  return (
    <div data-testid="projects-view" className={pageClass}>
      <PageHeader>
        <PageTitle>Projects</PageTitle>
        <ActiveContextLabel />
        <div className="ml-auto flex items-center gap-2">
          <ContextFilter />
          <Button
            size="sm"
            icon={RefreshCw}
            onClick={() => {
              void refreshDirectory();
              void load();
            }}
          >
            Refresh
          </Button>
          <Button size="sm" variant="accent" tone="accent" icon={FolderPlus} onClick={() => setEditor({ mode: "create" })}>
            New project
          </Button>
        </div>
      </PageHeader>
      <div className="min-h-0 flex-1">
        {panel === null ? body : <SplitPane left={body} right={panel} rightKey={editor.mode} ratio={ratio} onRatioChange={setRatio} minRatio={0.3} />}
      </div>
    </div>
  );
}
