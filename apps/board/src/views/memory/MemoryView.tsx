import { useCallback, useEffect, useRef, useState } from "react";
import { Plus, RefreshCw, Search } from "lucide-react";
import {
  ActiveContextLabel,
  byNewest,
  ContextFilter,
  mergeContextRows,
  readAcrossContexts,
  rowCountByContext,
  useContextInventory,
  useContextProjects,
  useContextSelection,
  useOnContextChange,
  warnContextFailures,
  type ContextId,
  type InventoryEntry,
} from "../../contexts";
import { MemoryDetailPanel } from "../../forms/memory/MemoryDetailPanel";
import {
  memoryConflicts,
  memoryGet,
  memoryList,
  memoryQueue,
  memoryRecall,
  type MemoryConflict,
  type MemoryFilter,
  type MemoryRecord,
  type RecallHit,
} from "../../services/memory/client";
import { memoryPageSize } from "../../services/memory/client";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { Input } from "../../ui/Input";
import { SkeletonTable, SkeletonText } from "../../ui/Skeleton";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { toastError } from "../../ui/toast-store";
import { useDebouncedValue } from "../../utils/debounce";
import { useNavigation } from "../navigation";
import { ConflictsSection } from "./ConflictsSection";
import { FiguresStrip } from "./FiguresStrip";
import { MemoryTable } from "./MemoryTable";
import {
  emptyListText,
  figuresTotal,
  hasFigures,
  listTargets,
  projectContext,
  searchTargets,
  showingText,
  showsLoadMore,
  toggleFilter,
  withoutProject,
  type FilterChoice,
  type Mode,
  type StatsView,
} from "./model";
import { NewMemoryForm } from "./NewMemoryForm";
import { readFigures, runIn } from "./reads";
import { RejudgeControls } from "./RejudgeControls";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

interface ListRows {
  kind: "ready";
  memories: MemoryRecord[];
  contextOf: Map<string, ContextId>;
  targets: readonly InventoryEntry[];
  loadingMore: boolean;
}

/** A failed reload of the same read keeps the rows of the last good one. */
type ListState = { kind: "loading" } | ListRows | { kind: "error"; message: string; kept: ListRows | null };

type RecallState = { kind: "loading" } | { kind: "ready"; hits: RecallHit[]; contextOf: Map<string, ContextId> } | { kind: "error"; message: string };

type DetailState =
  | { kind: "none" }
  | { kind: "loading"; id: string }
  | { kind: "ready"; memory: MemoryRecord; reviewing: boolean; contextId: ContextId }
  | { kind: "error"; id: string; message: string };

const idOf = (m: { id: string }) => m.id;
/** A record that carries its outcome count is a full record; the queue may print the brief form. */
const isFullRecord = (m: MemoryRecord) => typeof m.outcomeCount === "number";

export function MemoryView() {
  const inventory = useContextInventory();
  const { multiContext, selectedContextId } = useContextSelection();
  const projects = useContextProjects();
  const { pendingTarget, clearTarget } = useNavigation();
  const [mode, setMode] = useState<Mode>("review");
  const [filter, setFilter] = useState<MemoryFilter>({});
  const [search, setSearch] = useState("");
  const query = useDebouncedValue(search, 250).trim();
  const searching = query !== "";
  const [list, setList] = useState<ListState>({ kind: "loading" });
  const [figures, setFigures] = useState<StatsView | null>(null);
  const [conflicts, setConflicts] = useState<MemoryConflict[]>([]);
  const [recall, setRecall] = useState<RecallState>({ kind: "loading" });
  const [detail, setDetail] = useState<DetailState>({ kind: "none" });
  const [composing, setComposing] = useState(false);
  const [ratio, setRatio] = useSplitRatio("board:memory-split-ratio", 0.6, 0.3);
  const pendingRow = useRef<string | null>(null);
  const request = useRef(0);
  const lastGood = useRef<{ mode: Mode; filter: MemoryFilter; inventory: unknown; rows: ListRows } | null>(null);
  // Read when targets are worked out, without making every projects read a reload.
  const projectsOf = useRef(projects.contextOfProject);
  projectsOf.current = projects.contextOfProject;
  const figuresRef = useRef(figures);
  figuresRef.current = figures;
  const { nameOf, loaded } = inventory;

  // Reads the full record of a memory from its store; review actions are offered only on a full record.
  const fetchDetail = useCallback(async (id: string, store: ContextId, reviewing: boolean) => {
    setComposing(false);
    setDetail({ kind: "loading", id });
    const got = await memoryGet(id, runIn(store));
    setDetail((d) =>
      d.kind !== "loading" || d.id !== id
        ? d
        : got.ok
          ? { kind: "ready", memory: got.value, reviewing, contextId: store }
          : { kind: "error", id, message: got.error.message },
    );
  }, []);

  const load = useCallback(async () => {
    if (!loaded) return;
    const ticket = ++request.current;
    setList({ kind: "loading" });
    const targets = listTargets(mode, filter, inventory, projectContext(filter.projectId, projectsOf.current, figuresRef.current));
    const [read, stats, conflictsRead] = await Promise.all([
      readAcrossContexts(targets, (c) => (mode === "review" ? memoryQueue(runIn(c)) : memoryList({ filter }, runIn(c))), nameOf),
      readFigures(inventory),
      mode === "review" ? memoryConflicts({ open: true }) : null,
    ]);
    if (ticket !== request.current) return;
    if (conflictsRead === null) setConflicts([]);
    else if (!conflictsRead.ok) {
      toastError(`memory conflicts failed: ${conflictsRead.error.message}`);
      setConflicts([]);
    } else setConflicts(conflictsRead.value);
    setFigures(stats);
    if (!read.ok) {
      const good = lastGood.current;
      const same = good !== null && good.mode === mode && good.filter === filter && good.inventory === inventory;
      setList({ kind: "error", message: read.error.message, kept: same ? good.rows : null });
      setDetail({ kind: "none" });
      return;
    }
    warnContextFailures(read.value.failures, nameOf);
    const merged = mergeContextRows(read.value.answers, idOf, targets.length > 1 ? byNewest : undefined);
    const rows: ListRows = { kind: "ready", memories: merged.rows, contextOf: merged.contextOf, targets, loadingMore: false };
    lastGood.current = { mode, filter, inventory, rows };
    setList(rows);
    const pending = mode === "review" ? pendingRow.current : null;
    pendingRow.current = null;
    if (pending === null) {
      setDetail({ kind: "none" });
      return;
    }
    const row = merged.rows.find((m) => m.id === pending);
    if (!row) {
      setDetail({ kind: "error", id: pending, message: `memory ${pending} is no longer awaiting review` });
      return;
    }
    const store = merged.contextOf.get(row.id) ?? null;
    if (isFullRecord(row)) setDetail({ kind: "ready", memory: row, reviewing: true, contextId: store });
    else void fetchDetail(row.id, store, true);
  }, [loaded, mode, filter, inventory, nameOf, fetchDetail]);

  useEffect(() => {
    void load();
  }, [load]);
  useEffect(
    () => () => {
      request.current++;
    },
    [],
  );

  const showReview = useCallback(() => {
    setFilter((f) => (f.scope || f.status ? {} : f));
    setMode("review");
  }, []);

  const loadRef = useRef(load);
  loadRef.current = load;
  const modeRef = useRef(mode);
  modeRef.current = mode;
  useEffect(() => {
    if (pendingTarget?.view !== "memory") return;
    const { intent } = pendingTarget;
    clearTarget();
    if (intent.kind !== "row" && intent.kind !== "review") return;
    if (intent.kind === "row") pendingRow.current = intent.id;
    if (modeRef.current === "review") void loadRef.current();
    else showReview();
  }, [pendingTarget, clearTarget, showReview]);

  useOnContextChange(() => setFilter(withoutProject));

  useEffect(() => {
    if (!loaded || !searching) return;
    let overtaken = false;
    setRecall({ kind: "loading" });
    const targets = searchTargets(filter, inventory, projectContext(filter.projectId, projectsOf.current, figuresRef.current));
    void readAcrossContexts(targets, (c) => memoryRecall({ query, filter }, runIn(c)), nameOf).then((read) => {
      if (overtaken) return;
      if (!read.ok) {
        setRecall({ kind: "error", message: read.error.message });
        return;
      }
      warnContextFailures(read.value.failures, nameOf);
      const merged = mergeContextRows(read.value.answers, idOf, targets.length > 1 ? (a, b) => b.score - a.score : undefined);
      setRecall({ kind: "ready", hits: merged.rows, contextOf: merged.contextOf });
    });
    return () => {
      overtaken = true;
    };
  }, [loaded, searching, query, filter, inventory, nameOf]);

  const shownRows = list.kind === "ready" ? list : list.kind === "error" ? list.kept : null;
  const openRow = (row: MemoryRecord) => {
    if (!shownRows) return;
    const store = shownRows.contextOf.get(row.id) ?? null;
    if (mode === "review" && isFullRecord(row)) {
      setComposing(false);
      setDetail({ kind: "ready", memory: row, reviewing: true, contextId: store });
    } else void fetchDetail(row.id, store, mode === "review");
  };

  const openHit = (hit: MemoryRecord) => {
    if (recall.kind === "ready") void fetchDetail(hit.id, recall.contextOf.get(hit.id) ?? null, false);
  };

  const loadMore = async () => {
    if (list.kind !== "ready" || mode !== "all") return;
    const ticket = request.current;
    const shown = list;
    setList({ ...shown, loadingMore: true });
    const offsets = rowCountByContext(shown.targets, shown.contextOf);
    const read = await readAcrossContexts(shown.targets, (c) => memoryList({ filter, offset: offsets.get(c) ?? 0 }, runIn(c)), nameOf);
    if (ticket !== request.current) return;
    if (!read.ok) {
      setList({ kind: "error", message: read.error.message, kept: null });
      return;
    }
    warnContextFailures(read.value.failures, nameOf);
    const merged = mergeContextRows(read.value.answers, idOf, shown.targets.length > 1 ? byNewest : undefined);
    const fresh = merged.rows.filter((m) => !shown.contextOf.has(m.id));
    const contextOf = new Map(shown.contextOf);
    for (const m of fresh) contextOf.set(m.id, merged.contextOf.get(m.id) ?? null);
    setList({ ...shown, memories: [...shown.memories, ...fresh], contextOf, loadingMore: false });
  };

  const toggle = (choice: FilterChoice) => {
    setFilter((f) => toggleFilter(f, choice));
    setMode("all");
  };

  const total = figuresTotal(figures);
  const selectedId = detail.kind === "ready" ? detail.memory.id : detail.kind === "none" ? null : detail.id;

  let results;
  if (searching) {
    results =
      recall.kind === "loading" ? (
        <p className="text-text-muted">Searching memories…</p>
      ) : recall.kind === "error" ? (
        <ErrorBox text={`memory search failed, ${recall.message}`} />
      ) : recall.hits.length === 0 ? (
        <p className="text-text-muted">No memories match.</p>
      ) : (
        <MemoryTable rows={recall.hits} selectedId={selectedId} projectNameById={projects.nameById} onOpen={openHit} />
      );
  } else if (list.kind === "loading") {
    results = <SkeletonTable />;
  } else if (list.kind === "error") {
    results = (
      <div className="flex flex-col gap-2">
        <ErrorBox text={`memory ${mode === "review" ? "queue" : "list"} failed, ${list.message}`} />
        {list.kept && list.kept.memories.length > 0 && (
          <>
            <p className="text-text-muted">Showing the memories of the last good read.</p>
            <MemoryTable rows={list.kept.memories} selectedId={selectedId} projectNameById={projects.nameById} onOpen={openRow} />
          </>
        )}
      </div>
    );
  } else if (list.memories.length === 0) {
    results = <EmptyState title={emptyListText(mode, filter)} />;
  } else {
    const shown = list.memories.length;
    results = (
      <div className="flex flex-col gap-2">
        {mode === "all" && <p className="text-text-dim">{showingText(shown, total)}</p>}
        <MemoryTable rows={list.memories} selectedId={selectedId} projectNameById={projects.nameById} onOpen={openRow} />
        {mode === "all" && showsLoadMore(shown, total) && (
          <div>
            <Button size="sm" busy={list.loadingMore} disabled={list.loadingMore} onClick={() => void loadMore()}>
              {list.loadingMore ? "Loading…" : `Load ${memoryPageSize} more`}
            </Button>
          </div>
        )}
      </div>
    );
  }

  const closeDetail = () => setDetail({ kind: "none" });
  let right = null;
  if (composing)
    right = (
      <NewMemoryForm
        projects={projects}
        onClose={() => setComposing(false)}
        onSaved={() => {
          setComposing(false);
          void load();
        }}
      />
    );
  else if (detail.kind === "loading") right = <SkeletonText lines={5} />;
  else if (detail.kind === "error")
    right = (
      <div className="flex flex-col items-start gap-2">
        <ErrorBox text={`memory load failed, ${detail.message}`} />
        <Button size="sm" onClick={closeDetail}>
          Close
        </Button>
      </div>
    );
  else if (detail.kind === "ready")
    right = (
      <MemoryDetailPanel
        memory={detail.memory}
        projectNameById={projects.nameById}
        reviewing={detail.reviewing}
        contextId={detail.contextId}
        onActed={() => void load()}
        onClose={closeDetail}
      />
    );

  const switchButton = (value: Mode, label: string) => (
    <button
      type="button"
      aria-pressed={mode === value}
      onClick={() => (value === "review" ? showReview() : setMode("all"))}
      className={cx("px-2.5 py-1", mode === value ? "bg-bg-active text-accent" : "text-text-muted hover:text-text")}
    >
      {label}
    </button>
  );

  return (
    <div data-testid="memory-view" className={pageClass}>
      <PageHeader>
        <PageTitle>Memory</PageTitle>
        {mode === "review" ? multiContext && <Badge tone="dim">Personal</Badge> : <ActiveContextLabel />}
        <div className="ml-auto flex flex-wrap items-center gap-2">
          <ContextFilter />
          <div className="flex overflow-hidden rounded border border-border font-mono">
            {switchButton("review", "Review queue")}
            {switchButton("all", "All")}
          </div>
          {mode === "review" && <RejudgeControls contextId={selectedContextId} onRejudged={() => void load()} />}
          <Button size="sm" icon={RefreshCw} onClick={() => void load()}>
            Refresh
          </Button>
          <Button
            size="sm"
            variant="accent"
            tone="accent"
            icon={Plus}
            onClick={() => {
              setDetail({ kind: "none" });
              setComposing(true);
            }}
          >
            New memory
          </Button>
        </div>
      </PageHeader>
      <div className="relative">
        <Search size={13} aria-hidden className="pointer-events-none absolute top-1/2 left-2 -translate-y-1/2 text-text-muted" />
        <Input
          type="search"
          aria-label="Search memories"
          placeholder="Search memories…"
          className="w-full py-1 pr-2 pl-7"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {mode === "review" && !searching && <ConflictsSection conflicts={conflicts} onResolved={() => void load()} />}
      {figures && hasFigures(figures) && (
        <FiguresStrip
          figures={figures}
          filter={filter}
          inventory={inventory}
          selectedContextId={selectedContextId}
          projects={projects}
          nowMs={Date.now()}
          onToggle={toggle}
          onShowReview={showReview}
        />
      )}
      <div className="min-h-0 flex-1">
        {right === null ? (
          <div className="h-full overflow-auto">{results}</div>
        ) : (
          <SplitPane
            left={<div className="h-full overflow-auto pr-1">{results}</div>}
            right={right}
            rightKey={composing ? "compose" : selectedId ?? "detail"}
            ratio={ratio}
            onRatioChange={setRatio}
            minRatio={0.3}
          />
        )}
      </div>
    </div>
  );
}

function ErrorBox({ text }: { text: string }) {
  return <p className="rounded border border-red bg-red-light p-2 text-red">{text}</p>;
}
