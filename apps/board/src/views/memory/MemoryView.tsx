import { useCallback, useEffect, useRef, useState } from "react";
import { ok, type Result } from "../../bridge/result";
import { Plus, RefreshCw, Search } from "lucide-react";
import {
  ActiveContextLabel,
  byNewest,
  ContextFilter,
  inventoryKey,
  mergeContextRows,
  readAcrossContexts,
  rowCountByContext,
  useContextInventory,
  useContextProjects,
  useContextSelection,
  useOnContextChange,
  warnContextFailures,
  answersOfRows,
  ContextFailureNotes,
  type AcrossContexts,
  type ContextAnswer,
  type ContextId,
  type InventoryEntry,
} from "../../contexts";
import { MemoryDetailPanel, useMemoryActions } from "../../forms/memory/MemoryDetailPanel";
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
import { ListDetail } from "../../ui/ListDetail";
import { SkeletonText } from "../../ui/Skeleton";
import { useSplitRatio } from "../../ui/SplitPane";
import { RefreshNote } from "../../ui/ReadNotes";
import { toastFailureCleared, toastFailureOnce } from "../../ui/toast-store";
import { useDebouncedValue } from "../../utils/debounce";
import { unreadableText, type EntryPage } from "../../utils/entries";
import { readErrorOf, useRead } from "../../utils/reads";
import { useNavigation, usePendingTarget } from "../navigation";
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
import { RejudgeControls, useRejudge } from "./RejudgeControls";

interface ListRows {
  memories: MemoryRecord[];
  contextOf: Map<string, ContextId>;
  targets: readonly InventoryEntry[];
  figures: StatsView;
  /** Records of the list left out for failing their check (the queue is checked whole). */
  unreadable: number;
  /** Each target's answer; a target that failed keeps the rows it had (marked stale). */
  across: AcrossContexts<unknown>;
  /** The navigation's memory waiting when this read started: it opens once the read lands. */
  pending: string | null;
  /** Read for the mount, a change or an action (closes the detail), not for the view shown again or a page. */
  asked: boolean;
  /** Pages read: the first, and one for each "Load more". */
  pages: number;
}

interface RecallRows {
  hits: RecallHit[];
  contextOf: Map<string, ContextId>;
  unreadable: number;
  across: AcrossContexts<unknown>;
}

/** The open pane: a record at hand, one fetched from its store, or a queued memory that has gone. */
type Opened =
  | { kind: "none" }
  | { kind: "record"; memory: MemoryRecord; reviewing: boolean; contextId: ContextId }
  | { kind: "fetch"; id: string; store: ContextId; reviewing: boolean }
  | { kind: "gone"; id: string };

const idOf = (m: { id: string }) => m.id;
/** A record that carries its outcome count is a full record; the queue may print the brief form. */
const isFullRecord = (m: MemoryRecord) => typeof m.outcomeCount === "number";
const none: Opened = { kind: "none" };
const noConflicts: EntryPage<MemoryConflict> = { entries: [], unreadable: 0 };
const conflictsSource = "memory conflicts";
const conflictsFailedText = (message: string) => `memory conflicts failed: ${message}`;
const wholeQueue = (read: Result<MemoryRecord[]>): Result<EntryPage<MemoryRecord>> => (read.ok ? ok({ entries: read.value, unreadable: 0 }) : read);
const unreadableSum = (answers: readonly { value: EntryPage<unknown> }[]) => answers.reduce((sum, a) => sum + a.value.unreadable, 0);
const asPage = <T,>(answer: ContextAnswer<T[]>): ContextAnswer<EntryPage<T>> => ({ ...answer, value: { entries: answer.value, unreadable: 0 } });
const entriesOf = <T,>(answers: readonly ContextAnswer<EntryPage<T>>[]) => answers.map((a) => ({ target: a.target, value: a.value.entries }));

export function MemoryView() {
  const inventory = useContextInventory();
  const { multiContext, selectedContextId } = useContextSelection();
  const projects = useContextProjects();
  const { clearTarget } = useNavigation();
  const pendingTarget = usePendingTarget();
  const [mode, setMode] = useState<Mode>("review");
  const [filter, setFilter] = useState<MemoryFilter>({});
  const [search, setSearch] = useState("");
  const query = useDebouncedValue(search, 250).trim();
  const searching = query !== "";
  const [opened, setOpened] = useState<Opened>(none);
  const [composing, setComposing] = useState(false);
  const [ratio, setRatio] = useSplitRatio("board:memory-split-ratio", 0.6, 0.3);
  const pendingRow = useRef<string | null>(null);
  // Read when targets are worked out, without making every projects read a reload.
  const projectsOf = useRef(projects.contextOfProject);
  projectsOf.current = projects.contextOfProject;
  const { nameOf, loaded } = inventory;
  const readKey = JSON.stringify([mode, filter, inventoryKey(inventory)]);
  // The pages asked for by "Load more"; another mode, filter or inventory starts again at one.
  const [pages, setPages] = useState({ of: readKey, count: 1 });
  if (pages.of !== readKey) setPages({ of: readKey, count: 1 });
  const pageCount = pages.of === readKey ? pages.count : 1;

  const openFetched = (id: string, store: ContextId, reviewing: boolean) => {
    setComposing(false);
    setOpened({ kind: "fetch", id, store, reviewing });
  };

  // In all mode a load closes the detail; in review mode too, unless a navigation waits to open its memory.
  // The view shown again reads under what it shows and closes nothing.
  const afterLoad = (rows: ListRows) => {
    warnContextFailures(mode === "review" ? "memory queue" : "memory list", rows.across, nameOf);
    if (!rows.asked && rows.pending === null) return;
    const pending = rows.pending;
    if (pending === null || pendingRow.current !== pending) return setOpened(none);
    pendingRow.current = null;
    const row = rows.memories.find((m) => m.id === pending);
    // Only a full record opens for review; a brief one is no longer awaiting it.
    if (!row || !isFullRecord(row)) return setOpened({ kind: "gone", id: pending });
    setOpened({ kind: "record", memory: row, reviewing: true, contextId: rows.contextOf.get(row.id) ?? null });
  };

  const figuresRef = useRef<StatsView | null>(null);
  /** "Load more": every target again at the offset of its rows shown; only memories not shown yet are added. */
  const readPage = async (shown: ListRows): Promise<Result<ListRows>> => {
    const offsets = rowCountByContext(shown.targets, shown.contextOf);
    const read = await readAcrossContexts(shown.targets, (c) => memoryList({ filter, offset: offsets.get(c) ?? 0 }, runIn(c)), nameOf);
    if (!read.ok) return read;
    const merged = mergeContextRows(entriesOf(read.value.answers), idOf, shown.targets.length > 1 ? byNewest : undefined);
    const fresh = merged.rows.filter((m) => !shown.contextOf.has(m.id));
    const contextOf = new Map(shown.contextOf);
    for (const m of fresh) contextOf.set(m.id, merged.contextOf.get(m.id) ?? null);
    const unreadable = shown.unreadable + unreadableSum(read.value.answers);
    return ok({ ...shown, memories: [...shown.memories, ...fresh], contextOf, unreadable, across: read.value, pending: null, asked: false, pages: shown.pages + 1 });
  };

  const list = useRead(
    async ({ asked, previous }): Promise<Result<ListRows>> => {
      if (pageCount > 1 && previous !== null && previous.pages === pageCount - 1) return readPage(previous);
      const pending = mode === "review" ? pendingRow.current : null;
      const targets = listTargets(mode, filter, inventory, projectContext(filter.projectId, projectsOf.current, figuresRef.current));
      // Read again under more pages (the view shown again), each target as far as they reach.
      const limit = memoryPageSize * pageCount;
      // A context that fails keeps the rows it shows, so a memory open under one stays.
      const kept = previous === null ? [] : answersOfRows(previous.targets, previous.memories, (m) => previous.contextOf.get(m.id) ?? null).map(asPage);
      const [read, figures] = await Promise.all([
        readAcrossContexts(targets, (c) => (mode === "review" ? memoryQueue(runIn(c)).then(wholeQueue) : memoryList({ filter, limit }, runIn(c))), nameOf, kept),
        readFigures(inventory),
      ]);
      if (!read.ok) return read;
      const merged = mergeContextRows(entriesOf(read.value.answers), idOf, targets.length > 1 ? byNewest : undefined);
      const unreadable = unreadableSum(read.value.answers);
      return ok({
        memories: merged.rows,
        contextOf: merged.contextOf,
        targets,
        figures,
        unreadable,
        across: read.value,
        pending,
        asked: asked || previous === null,
        pages: pageCount,
      });
    },
    { key: readKey, page: pageCount, enabled: loaded, onValue: afterLoad },
  );
  const rows = list.value;
  // "A failed read replaces the list with the error" (Load more); the list's own failed refresh keeps it.
  const moreFailed = list.state.kind === "ready" && list.state.refreshError !== null && !list.placeholder && list.state.value.pages < pageCount;
  const loadingMore = list.askedReading && rows !== null && rows.pages < pageCount;
  const figures = rows?.figures ?? null;
  figuresRef.current = figures;

  // A failed read is a toast, said once until the conflicts read again; the conflicts shown stay, with the failure beside them.
  const conflictsRead = useRead<EntryPage<MemoryConflict>>(
    async () => {
      const read = await memoryConflicts({ open: true });
      if (read.ok) toastFailureCleared(conflictsSource);
      else toastFailureOnce(conflictsSource, conflictsFailedText(read.error.message), "error");
      return read;
    },
    { key: readKey, enabled: loaded && mode === "review" },
  );
  const conflicts = mode === "review" ? (conflictsRead.last ?? noConflicts) : noConflicts;
  const conflictsError = mode === "review" ? readErrorOf(conflictsRead.state) : null;

  // A reload reads the first page again, the shown list staying under it; what asked for it waits for it.
  const load = (): Promise<unknown> => {
    const conflictsLanded = mode === "review" ? conflictsRead.refresh() : null;
    if (pageCount > 1) {
      setPages({ of: readKey, count: 1 });
      return Promise.resolve(conflictsLanded);
    }
    return Promise.all([list.ask(), conflictsLanded]);
  };
  const memoryActions = useMemoryActions(load);
  const rejudge = useRejudge(load);

  const recall = useRead(
    async (): Promise<Result<RecallRows>> => {
      const targets = searchTargets(filter, inventory, projectContext(filter.projectId, projectsOf.current, figuresRef.current));
      const read = await readAcrossContexts(targets, (c) => memoryRecall({ query, filter }, runIn(c)), nameOf);
      if (!read.ok) return read;
      const merged = mergeContextRows(entriesOf(read.value.answers), idOf, targets.length > 1 ? (a, b) => b.score - a.score : undefined);
      return ok({ hits: merged.rows, contextOf: merged.contextOf, unreadable: unreadableSum(read.value.answers), across: read.value });
    },
    { key: JSON.stringify([query, filter, inventoryKey(inventory)]), enabled: loaded && searching, onValue: (v) => warnContextFailures("memory recall", v.across, nameOf) },
  );

  const fetched = useRead(() => (opened.kind === "fetch" ? memoryGet(opened.id, runIn(opened.store)) : Promise.resolve(ok(null))), {
    key: opened.kind === "fetch" ? JSON.stringify([opened.id, opened.store, opened.reviewing]) : "",
    enabled: opened.kind === "fetch",
  });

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
    if (modeRef.current === "review") loadRef.current();
    else showReview();
  }, [pendingTarget, clearTarget, showReview]);

  useOnContextChange(() => setFilter(withoutProject));

  const openRow = (row: MemoryRecord) => {
    if (!rows) return;
    const store = rows.contextOf.get(row.id) ?? null;
    if (mode === "review" && isFullRecord(row)) {
      setComposing(false);
      setOpened({ kind: "record", memory: row, reviewing: true, contextId: store });
    } else openFetched(row.id, store, false);
  };

  const openHit = (hit: MemoryRecord) => {
    if (recall.value) openFetched(hit.id, recall.value.contextOf.get(hit.id) ?? null, false);
  };

  // One page more on the one read: a newer load drops it, and so does leaving the view.
  const loadMore = () => {
    if (rows !== null && mode === "all" && !list.reading) setPages({ of: readKey, count: rows.pages + 1 });
  };

  const toggle = (choice: FilterChoice) => {
    setFilter((f) => toggleFilter(f, choice));
    setMode("all");
  };

  const total = figuresTotal(figures);
  const selectedId = opened.kind === "none" ? null : opened.kind === "record" ? opened.memory.id : opened.id;
  const listName = mode === "review" ? "queue" : "list";

  const listResults = (rows: ListRows) => {
    const memories = rows.memories;
    if (memories.length === 0) return <EmptyState title={emptyListText(mode, filter)} />;
    return (
      <>
        {mode === "all" && <p className="text-text-dim">{showingText(memories.length, total)}</p>}
        <MemoryTable rows={memories} selectedId={selectedId} projectNameById={projects.nameById} onOpen={openRow} />
        {mode === "all" && showsLoadMore(memories.length + rows.unreadable, total) && (
          <div>
            <Button size="sm" busy={loadingMore} disabled={list.reading} onClick={loadMore}>
              {loadingMore ? "Loading…" : `Load ${memoryPageSize} more`}
            </Button>
          </div>
        )}
      </>
    );
  };

  const closeDetail = () => setOpened(none);
  const detailFailed = (message: string) => (
    <div className="flex flex-col items-start gap-2">
      <ErrorBox text={`memory load failed, ${message}`} />
      <Button size="sm" onClick={closeDetail}>
        Close
      </Button>
    </div>
  );
  const detailPanel = (memory: MemoryRecord, reviewing: boolean, contextId: ContextId) => (
    <MemoryDetailPanel
      memory={memory}
      projectNameById={projects.nameById}
      reviewing={reviewing}
      contextId={contextId}
      actions={memoryActions}
      onActed={load}
      onClose={closeDetail}
    />
  );
  let right = null;
  if (composing)
    right = (
      <NewMemoryForm
        projects={projects}
        onClose={() => setComposing(false)}
        onSaved={async () => {
          await load();
          setComposing(false);
        }}
      />
    );
  else if (opened.kind === "gone") right = detailFailed(`memory ${opened.id} is no longer awaiting review`);
  else if (opened.kind === "record") right = detailPanel(opened.memory, opened.reviewing, opened.contextId);
  else if (opened.kind === "fetch") {
    const got = fetched.state;
    if (got.kind === "ready" && got.value !== null)
      right = (
        <div className="flex h-full min-h-0 flex-col gap-2">
          <RefreshNote error={got.refreshError}>{got.refreshError !== null && `memory load failed, ${got.refreshError}; showing the last good read`}</RefreshNote>
          <div className="min-h-0 flex-1">{detailPanel(got.value, opened.reviewing, opened.store)}</div>
        </div>
      );
    else if (got.kind === "failed") right = detailFailed(got.message);
    else right = <SkeletonText lines={5} />;
  }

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

  const frame = {
    testId: "memory-view",
    title: "Memory",
    titleExtra: mode === "review" ? multiContext && <Badge tone="dim">Personal</Badge> : <ActiveContextLabel />,
    actions: (
      <>
        <ContextFilter />
        <div className="flex overflow-hidden rounded border border-border font-mono">
          {switchButton("review", "Review queue")}
          {switchButton("all", "All")}
        </div>
        {mode === "review" && <RejudgeControls contextId={selectedContextId} action={rejudge.of(selectedContextId ?? "")} />}
        <Button
          size="sm"
          icon={RefreshCw}
          onClick={() => {
            void projects.refresh();
            load();
          }}
        >
          Refresh
        </Button>
        <Button
          size="sm"
          variant="accent"
          tone="accent"
          icon={Plus}
          onClick={() => {
            setOpened(none);
            setComposing(true);
          }}
        >
          New memory
        </Button>
      </>
    ),
    filters: (
      <>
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
        {mode === "review" && !searching && (
          <>
            <RefreshNote error={conflictsError} testId="conflicts-failed">
              {conflictsError !== null && conflictsFailedText(conflictsError)}
            </RefreshNote>
            <ConflictsSection conflicts={conflicts.entries} unreadable={conflicts.unreadable} onResolved={load} />
          </>
        )}
        <ContextFailureNotes read={(searching ? recall.value?.across : rows?.across) ?? null} nameOf={nameOf} />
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
      </>
    ),
    detail: right,
    detailKey: composing ? "compose" : (selectedId ?? "detail"),
    onCloseDetail: () => {
      if (composing) setComposing(false);
      else closeDetail();
    },
    split: { ratio, onRatioChange: setRatio, minRatio: 0.3 },
  };

  // One frame either way, so a search typed or cleared keeps the open panel mounted.
  if (searching)
    return (
      <ListDetail
        {...frame}
        read={recall.state}
        slow={recall.slow}
        loading={<p className="text-text-muted">Searching memories…</p>}
        failureText={(message) => `memory search failed, ${message}`}
        refreshText={(message) => `memory search refresh failed, showing the last good read: ${message}`}
        onRetry={() => void recall.refresh()}
        unreadable={(found) => unreadableText(found.unreadable, "memory", "memories")}
      >
        {(found) =>
          found.hits.length === 0 ? (
            <p className="text-text-muted">No memories match.</p>
          ) : (
            <MemoryTable rows={found.hits} selectedId={selectedId} projectNameById={projects.nameById} onOpen={openHit} />
          )
        }
      </ListDetail>
    );
  // While a page or a reload is out the shown list stays, without the note of the read before.
  const shownState =
    list.state.kind !== "ready" ? list.state : moreFailed ? ({ kind: "failed", message: list.state.refreshError ?? "" } as const) : list.placeholder ? { ...list.state, refreshError: null } : list.state;
  return (
    <ListDetail
      {...frame}
      read={shownState}
      slow={list.slow}
      failureText={(message) => `memory ${listName} failed, ${message}`}
      refreshText={(message) => `memory ${listName} refresh failed, showing the last good read: ${message}`}
      // A failed page is read again; any other failure reloads.
      onRetry={moreFailed ? () => void list.ask() : load}
      unreadable={(rows) => unreadableText(rows.unreadable, "memory", "memories")}
    >
      {listResults}
    </ListDetail>
  );
}

function ErrorBox({ text }: { text: string }) {
  return <p className="rounded border border-red bg-red-light p-2 text-red">{text}</p>;
}
