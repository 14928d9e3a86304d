import { useMemo, useState } from "react";
import { readLocal, writeLocal } from "../../utils/local-storage";
import { FolderPlus, RefreshCw } from "lucide-react";
import { ActiveContextLabel, ContextFailureNotes, ContextFilter, inventoryKey, useContextInventory, useContextSelection, useOnContextChange, useWriteTarget } from "../../contexts";
import type { ContextId } from "../../contexts/types";
import type { Project } from "../../services/projects/client";
import { Button } from "../../ui/Button";
import { EmptyState } from "../../ui/EmptyState";
import { ListDetail } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { useClockFormat } from "../../utils/clock-format";
import { useNavigationIntent } from "../navigation";
import { BindPanel } from "./BindPanel";
import { loadProjects, type ProjectsData } from "./load";
import { useRead } from "../../utils/reads";
import { collapsedKey, parseCollapsed, projectForest, type ShareOffer } from "./model";
import { ProjectEditor } from "./ProjectEditor";
import { ProjectTree } from "./ProjectTree";
import { SharePanel } from "./SharePanel";

export type ProjectEditorState =
  | { mode: "none" }
  | { mode: "create" }
  | { mode: "edit"; project: Project }
  | { mode: "bind"; project: Project }
  | { mode: "share"; project: Project; offer: ShareOffer };

const none: ProjectEditorState = { mode: "none" };
const scoped = (contextId: ContextId | undefined) => (contextId != null ? { contextId } : undefined);

function readCollapsed(): Set<string> {
  return parseCollapsed(readLocal(collapsedKey));
}

export function ProjectsView() {
  const inventory = useContextInventory();
  const directory = useContextSelection();
  const { formatTimestamp } = useClockFormat();
  const writeTarget = useWriteTarget("project", "none");
  const [editor, setEditor] = useState<ProjectEditorState>(none);
  const [collapsed, setCollapsed] = useState<Set<string>>(readCollapsed);
  const [ratio, setRatio] = useSplitRatio("board:projects-split-ratio", 0.6, 0.3);

  const { entries, selectedContextId, defaultEntry, personalContextId, refresh: refreshDirectory } = directory;
  const facts = { entries, selectedContextId, defaultContextId: defaultEntry?.tenantId ?? null, personalContextId };
  const list = useRead<ProjectsData>(({ previous }) => loadProjects(inventory, facts, previous), {
    key: JSON.stringify([inventoryKey(inventory), entries, selectedContextId, facts.defaultContextId, personalContextId]),
    enabled: inventory.loaded,
    // An open panel keeps its form but compares against what is stored now.
    onValue: (data) =>
      setEditor((current) => {
        if (current.mode !== "edit") return current;
        const fresh = data.projects.find((p) => p.id === current.project.id);
        return fresh ? { mode: "edit", project: fresh } : current;
      }),
  });
  const load = () => void list.refresh();
  const data = list.value;

  useOnContextChange(() => setEditor((current) => (current.mode === "create" ? current : none)));

  useNavigationIntent("projects", (intent) => {
    if (intent.kind === "create") setEditor({ mode: "create" });
  });

  const toggle = (id: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      // Storage that refuses the write (full, or switched off) still lets the tree fold.
      writeLocal(collapsedKey, JSON.stringify([...next]));
      return next;
    });

  const rows = useMemo(() => (data !== null ? projectForest(data.projects) : []), [data]);
  const contextOf = data?.contextOf ?? new Map<string, ContextId>();
  const bindContext = selectedContextId ?? defaultEntry?.tenantId ?? undefined;

  const select = (project: Project) =>
    setEditor(data?.unboundIds.has(project.id) ? { mode: "bind", project } : { mode: "edit", project });
  const close = () => setEditor(none);
  // After a save or a removal: the panel stays busy until the list lands, then closes.
  const done = async () => {
    await list.refresh();
    close();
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
            onPartlySaved={load}
            onShare={() => undefined}
            onClose={close}
          />
        );
      case "edit":
        return (
          <ProjectEditor
            key={`edit:${editor.project.id}`}
            project={editor.project}
            offer={data?.offers.get(editor.project.id)}
            runOptions={projectOptions(editor.project)}
            writeTarget={writeTarget}
            onDone={done}
            onPartlySaved={load}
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
            onBound={list.refresh}
            onClose={close}
          />
        );
      case "share":
        return <SharePanel key={`share:${editor.project.id}`} project={editor.project} offer={editor.offer} onShared={list.refresh} onClose={close} />;
    }
  })();

  const selectedId = editor.mode === "none" || editor.mode === "create" ? null : editor.project.id;
  return (
    <ListDetail
      testId="projects-view"
      title="Projects"
      titleExtra={<ActiveContextLabel />}
      actions={
        <>
          <ContextFilter />
          <Button
            size="sm"
            icon={RefreshCw}
            onClick={() => {
              void refreshDirectory();
              load();
            }}
          >
            Refresh
          </Button>
          <Button size="sm" variant="accent" tone="accent" icon={FolderPlus} onClick={() => setEditor({ mode: "create" })}>
            New project
          </Button>
        </>
      }
      read={list.state}
      slow={list.slow}
      filters={<ContextFailureNotes read={list.value?.across ?? null} nameOf={inventory.nameOf} />}
      loading={<p className="text-text-muted">Loading projects…</p>}
      failureText={(message) => `project list failed, ${message}`}
      refreshText={(message) => `project list refresh failed, showing the last good read: ${message}`}
      onRetry={load}
      detail={panel}
      detailKey={editor.mode === "none" || editor.mode === "create" ? editor.mode : `${editor.mode}:${editor.project.id}`}
      onCloseDetail={close}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.3 }}
    >
      {({ projects, unboundIds, offers, contextOf: owners }) =>
        projects.length === 0 ? (
          <EmptyState title="No projects yet, add one with “New project”." />
        ) : (
          <ProjectTree
            rows={rows}
            collapsed={collapsed}
            onToggle={toggle}
            selectedId={selectedId}
            onSelect={select}
            unboundIds={unboundIds}
            offers={offers}
            contextOf={owners}
            fanned={inventory.fanned}
            nameOf={inventory.nameOf}
            formatTimestamp={formatTimestamp}
          />
        )
      }
    </ListDetail>
  );
}
