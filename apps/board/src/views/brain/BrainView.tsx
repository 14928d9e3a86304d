import { useMemo, useState } from "react";
import { failWith, ok, type Result } from "../../bridge/result";
import { ChevronDown, Search } from "lucide-react";
import {
  ActiveContextLabel,
  ContextFilter,
  inventoryForSelection,
  inventoryKey,
  readAcrossContexts,
  useContextInventory,
  useContextProjects,
  useContextSelection,
  warnContextFailures,
  ContextFailureNotes,
  type AcrossContexts,
} from "../../contexts";
import type { ContextId } from "../../contexts/types";
import { argumentTooLong } from "../../services/argument-limit";
import { brainSearch, type BrainSearchResult, type CodeFile, type RankedHit } from "../../services/brain/client";
import { Badge } from "../../ui/Badge";
import { EmptyState } from "../../ui/EmptyState";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { SkeletonTable, SkeletonText } from "../../ui/Skeleton";
import { useDetailFocus } from "../../ui/detail-focus";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { useDebouncedValue } from "../../utils/debounce";
import { useRead, type ReadState } from "../../utils/reads";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { useNavigation } from "../navigation";
import { viewRegistry } from "../registry";
import { CodeFilePanel } from "./CodeFilePanel";
import { LibraryDetail, MemoryDetail, memoryGet, type MemoryRecord } from "./HitPanels";
import { hitSelection, mergeBrainAnswers, readOnlyTitle, searchDebounceMs, selectionKey, type BrainSelection } from "./model";
import { SearchResults } from "./SearchResults";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

interface SearchRead {
  result: BrainSearchResult;
  contextOf: Map<string, ContextId>;
  across: AcrossContexts<unknown>;
}

const readOnlyApps = viewRegistry.find((row) => row.id === "brain")?.readOnly?.apps ?? [];
const runOptions = (contextId: ContextId) => (contextId === null ? undefined : { contextId });

export function BrainView() {
  const inventory = useContextInventory();
  const { names } = useContextSelection();
  const { projects, contextOfProject, nameById, bareNameById } = useContextProjects();
  const { navigate } = useNavigation();
  const [text, setText] = useState("");
  const debounced = useDebouncedValue(text, searchDebounceMs);
  const [projectId, setProjectId] = useState("");
  const [selection, setSelection] = useState<BrainSelection | null>(null);
  const [ratio, setRatio] = useSplitRatio("board:brain-split-ratio", 0.55, 0.3);

  const project = projects.find((p) => p.id === projectId) ?? null;
  const projectContext = project ? (contextOfProject.get(project.id) ?? null) : null;

  // A project that left the list is no longer chosen (adjusted while rendering, never in an effect).
  if (projectId !== "" && !projects.some((p) => p.id === projectId)) setProjectId("");

  const { loaded, nameOf } = inventory;
  const query = debounced.trim();
  // The project object changes identity on every list read; its id and root are what the search uses.
  const searchKey = JSON.stringify([query, project?.id, project?.root, projectContext, inventoryKey(inventory), [...names]]);
  const search = useRead(
    async (): Promise<Result<SearchRead | null>> => {
      // A cleared box is a query of its own, so the same text typed again is a new search.
      if (query === "") return ok(null);
      const tooLong = argumentTooLong("The search text", query);
      if (tooLong) return failWith(tooLong);
      const targets = inventoryForSelection(project ? projectContext : null, inventory);
      const request = { query, projectId: project?.id, root: project?.root };
      const read = await readAcrossContexts(targets, (contextId) => brainSearch(request, runOptions(contextId)), nameOf);
      if (!read.ok) return read;
      const merged = mergeBrainAnswers(read.value.answers, nameOf);
      return merged ? ok({ ...merged, across: read.value }) : failWith("no context answered");
    },
    // A search runs when what it searches for changes; the view shown again keeps its results.
    { key: searchKey, enabled: loaded, readOnReturn: false, onValue: (value) => value && warnContextFailures("brain search", value.across, nameOf) },
  );
  // Every new search, and clearing the box, clears the selection; the view shown again keeps it.
  const [selectionFor, setSelectionFor] = useState(searchKey);
  if (selectionFor !== searchKey) {
    setSelectionFor(searchKey);
    setSelection(null);
  }

  const memoryKey = selection?.kind === "memory" ? JSON.stringify([selection.id, selection.contextId]) : "";
  const memory = useRead(() => (selection?.kind === "memory" ? memoryGet(selection.id, runOptions(selection.contextId)) : Promise.resolve(ok(null))), {
    key: memoryKey,
    enabled: memoryKey !== "",
  });

  const select = (next: BrainSelection | null) => setSelection(next);
  const close = () => select(null);
  const focus = useDetailFocus({ open: selection !== null, detailKey: selection === null ? undefined : selectionKey(selection), onClose: close });
  const globalStore = inventory.global[0]?.store ?? null;
  const openHit = (hit: RankedHit) => {
    if (search.value) select(hitSelection(hit, search.value.contextOf, globalStore));
  };
  const openCode = (file: CodeFile) => select({ kind: "code", file });

  const projectOptions = useMemo(() => projects.map((p) => ({ id: p.id, label: nameById.get(p.id) ?? p.name })), [projects, nameById]);

  const results = (
    <div {...focus.list} className="h-full overflow-auto pr-1">
      {query === "" ? (
        <EmptyState title="Type to search." description="Directives appear pinned on top; ranked memory + library hits and structural code hits follow." />
      ) : search.state.kind === "loading" ? (
        <SkeletonTable />
      ) : search.state.kind === "failed" ? (
        <ReadFailed onRetry={() => void search.refresh()}>{`brain search failed, ${search.state.message}`}</ReadFailed>
      ) : search.state.value === null ? (
        <SkeletonTable />
      ) : (
        <>
          <ContextFailureNotes read={search.state.value.across} nameOf={nameOf} />
          <SearchResults result={search.state.value.result} query={debounced} selection={selection} onOpenHit={openHit} onOpenCode={openCode} />
        </>
      )}
    </div>
  );

  return (
    <div data-testid="brain-view" className={pageClass} {...focus.root}>
      <PageHeader>
        <PageTitle>Brain</PageTitle>
        {readOnlyApps.length > 0 && <Badge title={readOnlyTitle(readOnlyApps)} tone="dim">Read-only</Badge>}
        <ActiveContextLabel />
        <div className="ml-auto flex items-center gap-3">
          <ContextFilter />
          <label className="flex items-center gap-2 text-text-muted">
            Project
            <span className="relative inline-flex items-center">
              <Select id="brain-project" className="appearance-none py-0.5 pr-6 pl-2 text-xs" value={projectId} onChange={(e) => setProjectId(e.target.value)}>
                <option value="">: global only :</option>
                {projectOptions.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.label}
                  </option>
                ))}
              </Select>
              <ChevronDown size={12} aria-hidden className="pointer-events-none absolute right-1.5 text-text-muted" />
            </span>
          </label>
        </div>
      </PageHeader>
      <div className="flex items-center gap-2">
        <div className="relative flex-1">
          <Search size={14} aria-hidden className="pointer-events-none absolute top-1/2 left-2 -translate-y-1/2 text-text-dim" />
          <Input
            type="search"
            aria-label="Search"
            className="w-full py-1 pr-2 pl-7"
            placeholder="Search across memory, library, code, directives…"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
        </div>
        <Badge title="Hybrid: memory + library vectors fused with FTS keyword fallback" tone="dim">mode: hybrid</Badge>
      </div>
      <div className="min-h-0 flex-1">
        {/* The results keep their place (their scroll, the focused hit) while a hit's detail opens and closes beside them. */}
        <SplitPane
          left={results}
          right={
            selection === null ? null : (
              <div {...focus.panel} className="h-full min-h-0 outline-none">
                <DetailPane selection={selection} memory={memory.state} projectNameById={bareNameById} onClose={close} onOpenIndex={() => navigate("code-index")} />
              </div>
            )
          }
          rightKey={selection === null ? undefined : selectionKey(selection)}
          ratio={ratio}
          onRatioChange={setRatio}
          minRatio={0.3}
        />
      </div>
    </div>
  );
}

interface DetailPaneProps {
  selection: BrainSelection;
  memory: ReadState<MemoryRecord | null>;
  projectNameById: ReadonlyMap<string, string>;
  onClose: () => void;
  onOpenIndex: () => void;
}

function DetailPane({ selection, memory, projectNameById, onClose, onOpenIndex }: DetailPaneProps) {
  if (selection.kind === "code") return <CodeFilePanel file={selection.file} onClose={onClose} onOpenIndex={onOpenIndex} />;
  if (selection.kind === "library")
    return <LibraryDetail id={selection.id} contextId={selection.contextId} initialTitle={selection.title ?? "(untitled)"} onClose={onClose} />;
  if (memory.kind === "failed") return <p className="rounded border border-red bg-red-light p-2 text-red">memory get failed, {memory.message}</p>;
  if (memory.kind !== "ready" || memory.value === null || selection.kind !== "memory") return <SkeletonText lines={5} />;
  return (
    <div className="flex h-full min-h-0 flex-col gap-2">
      <RefreshNote error={memory.refreshError}>{memory.refreshError !== null && `memory get failed, ${memory.refreshError}; showing the last good read`}</RefreshNote>
      <div className="min-h-0 flex-1">
        <MemoryDetail memory={memory.value} projectNameById={projectNameById} contextId={selection.contextId} reviewing={false} onActed={onClose} onClose={onClose} />
      </div>
    </div>
  );
}
