import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Plus, RefreshCw } from "lucide-react";
import { useContextInventory, useContextSelection } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import { contextName } from "../../contexts/names";
import { dispatchHealth } from "../../daemons/dispatch";
import { useLiveRefresh } from "../../services/jobs/live-refresh";
import { LiveIndicator } from "../../ui/LiveIndicator";
import { failWith, type Result } from "../../bridge/result";
import { friendlyError } from "../../services/foreman/report";
import type { Project } from "../../services/projects/client";
import { sequenceArchive, sequenceRunPage, sequenceRunsSummary, sequenceUnarchive, type ArchiveResult, type RunFilter, type UnarchiveResult } from "../../services/sequence/client";
import { runStatuses, type RunStatus, type SequenceRun } from "../../services/sequence/records";
import { nextSelection } from "../../services/sequence/runs";
import { runListDefaults, type RunListDefaults } from "../../services/sequence/settings";
import { useUsageUnit } from "../../services/usage/unit";
import { runUsageSummary, usageSortValue, usageSummaryText, usageUnitTitles } from "../../services/usage/units";
import { Button } from "../../ui/Button";
import { ListFooter } from "../../ui/ListFooter";
import { ListDetail, placeholderLine } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useClockFormat } from "../../utils/clock-format";
import { labelOrRemoved } from "../../utils/format";
import { keepKnownOptions, splitMultiEnum } from "../../utils/multi-enum";
import { pageSize } from "../../utils/paging";
import { QueuePausedBanner } from "../../utils/QueuePausedBanner";
import { unreadableText } from "../../utils/entries";
import { useRead } from "../../utils/reads";
import { useNow } from "../../utils/use-now";
import { useNavigation, useNavigationIntent } from "../navigation";
import { BulkRunActions } from "./BulkRunActions";
import {
  archiveOutcome,
  emptyRunFilter,
  hasRunFilter,
  initialRunSort,
  leavesStatusFilter,
  listRefreshFailedText,
  listedRuns,
  nextRunSort,
  projectFacetGroups,
  projectFacetOptions,
  sortRuns,
  unarchiveOutcome,
  type RunList,
  type RunSort,
  type RunSortKey,
  type RunViewFilter,
} from "./model";
import { useAction } from "../../utils/actions";
import { RunDetail } from "./RunDetail";
import { RunFilterBar } from "./RunFilterBar";
import { RunLauncher, launcherKey, type LaunchSeed } from "./RunLauncher";
import { RunsTable, type RunRowFormat } from "./RunsTable";

const projectWithSlug = (projects: readonly Project[] | null, slug: string): Project | undefined =>
  slug === "" ? undefined : (projects ?? []).find((p) => p.slug === slug);

type Launcher = { open: false } | { open: true; seed: LaunchSeed | null };

export function SequenceView() {
  const { navigate } = useNavigation();
  const { loaded: contextsLoaded, selectedContextId, multiContext, names } = useContextSelection();
  const inventory = useContextInventory();
  const { unit } = useUsageUnit();
  const { formatTimestamp } = useClockFormat();
  const [filter, setFilterState] = useState<RunViewFilter>(emptyRunFilter);
  const filterTouched = useRef(false);
  const [limit, setLimit] = useState(pageSize);
  const [sort, setSort] = useState<RunSort>(initialRunSort);
  const [bootstrapped, setBootstrapped] = useState(false);
  const [selected, setSelected] = useState<{ ids: string[]; anchor: string | null }>({ ids: [], anchor: null });
  const [launcher, setLauncher] = useState<Launcher>({ open: false });
  const [ratio, setRatio] = useSplitRatio("board:sequence-split-ratio", 0.55, 0.25);

  const setFilter = (next: RunViewFilter) => {
    filterTouched.current = true;
    setFilterState(next);
    setLimit(pageSize);
  };

  // The page returns to its first size when the context changes.
  const [seenContext, setSeenContext] = useState(selectedContextId);
  if (seenContext !== selectedContextId) {
    setSeenContext(selectedContextId);
    setLimit(pageSize);
  }

  // The projects of every context, read again whenever the context inventory changes;
  // null until the first read has settled.
  const contextProjects = useContextProjects();
  const [projectsSettled, setProjectsSettled] = useState(false);
  if (contextProjects.loaded && !projectsSettled) setProjectsSettled(true);
  const projects = projectsSettled ? contextProjects.projects : null;
  const { contextOfProject, nameById: projectLabels } = contextProjects;

  // The run-list defaults are read once, after the first projects (a default project is named by slug).
  const projectsKnown = projects !== null;
  const defaultsRead = useRef(false);
  const defaults = useRef<RunListDefaults | null>(null);
  const projectsNow = useRef(projects);
  projectsNow.current = projects;
  useEffect(() => {
    if (!projectsKnown || defaultsRead.current) return;
    defaultsRead.current = true;
    void (async () => {
      const read = await runListDefaults();
      if (!read.ok) console.warn("[board] sequence filter bootstrap failed", read.error);
      else {
        defaults.current = read.value;
        if (!filterTouched.current) {
          const statuses = keepKnownOptions(runStatuses, splitMultiEnum(read.value.statuses)) as RunStatus[];
          const project = projectWithSlug(projectsNow.current, read.value.projectSlug);
          setFilterState({ statuses, projects: project ? [project.id] : [], archived: read.value.hideArchivedRuns === true ? "exclude" : null });
        }
      }
      setBootstrapped(true);
    })();
  }, [projectsKnown]);

  // The first projects may be one context's alone (read before the context list arrived):
  // a default project found only in a later read still applies while the operator has set no filter.
  useEffect(() => {
    const project = projectWithSlug(projects, defaults.current?.projectSlug ?? "");
    if (project === undefined || filterTouched.current) return;
    setFilterState((f) => (f.projects.length === 0 ? { ...f, projects: [project.id] } : f));
  }, [projects]);

  // The list is named by its filter, page and context: a change keeps the shown
  // list with "Load more" busy until the new answer, and an answer to an older
  // query is dropped. The last good list gives a failed summary its project facets.
  const [admissionPaused, setAdmissionPaused] = useState(false);
  const pausedRead = useRef(0);
  const {
    state: list,
    refresh,
    soon,
    ask: load,
    askedReading: loading,
    previousQuery,
    slow,
  } = useRead<RunList>(
    async ({ previous, asked }) => {
      const query: RunFilter = {
        statuses: filter.statuses,
        projects: filter.projects,
        ...(filter.archived !== null ? { archived: filter.archived } : {}),
        ...(selectedContextId !== null ? { contextId: selectedContextId } : {}),
      };
      const mine = ++pausedRead.current;
      try {
        const [runs, summary, health] = await Promise.all([sequenceRunPage({ ...query, limit }), sequenceRunsSummary(query), dispatchHealth()]);
        if (runs.ok && !summary.ok && (previous === null || asked)) console.warn("[board] sequence runs summary read failed", summary.error.message);
        // The banner follows every health answer, also when the runs read failed; an older answer never lands.
        if (mine === pausedRead.current) setAdmissionPaused(health.ok && health.value.admissionPaused === true);
        return listedRuns(previous, { runs, summary: summary.ok ? summary.value : null });
      } catch (e) {
        return failWith(friendlyError(e instanceof Error ? e.message : String(e)));
      }
    },
    { enabled: bootstrapped, key: ["runs", filter, selectedContextId], page: limit, onKeyChange: "keep" },
  );
  // Filter, page and context changes, "Refresh", a launch, a bulk action and a
  // mutation in the detail load with "Load more" busy; the live refresh is silent.

  const { connected, problem: liveProblem } = useLiveRefresh({ refresh, soon });

  // Intents: open one run, or start the launcher seeded.
  useNavigationIntent("sequence", (intent) => {
    if (intent.kind === "row") {
      setLauncher({ open: false });
      setSelected({ ids: [intent.id], anchor: intent.id });
    } else if (intent.kind === "launch-run") {
      setSelected({ ids: [], anchor: null });
      setLauncher({ open: true, seed: { sequence: intent.sequence, project: intent.project, input: intent.input } });
    }
  });

  const lookups = useMemo(
    () => ({
      projectLabel: (id: string) => labelOrRemoved(id, projectLabels).label,
      contextName: (id: string | null) => (id === null ? "" : contextName(id, names)),
      usageValue: (run: SequenceRun) => usageSortValue(runUsageSummary(run), unit),
    }),
    [projectLabels, names, unit],
  );
  const runs = useMemo(() => (list.kind === "ready" ? list.value.runs : []), [list]);
  const shown = useMemo(() => sortRuns(runs, sort, lookups), [runs, sort, lookups]);
  const anyPaused = runs.some((r) => r.status === "paused");
  const now = useNow(30_000, anyPaused);

  const format: RunRowFormat = useMemo(
    () => ({
      time: (v: unknown) => (typeof v === "string" && v !== "" ? formatTimestamp(v) : "—"),
      projectLabel: (id: string) => labelOrRemoved(id, projectLabels),
      contextLabel: (id: string | null) => (id === null ? "—" : contextName(id, names)),
      usage: (run: SequenceRun) => usageSummaryText(runUsageSummary(run), unit),
      now,
    }),
    [formatTimestamp, projectLabels, names, unit, now],
  );

  // The rows keep one select handler across sorts, so a re-sort redraws no row.
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const selectedSet = useMemo(() => new Set(selected.ids), [selected.ids]);
  const onSelect = useCallback((id: string, mods: { range: boolean; toggle: boolean }) => {
    setLauncher({ open: false });
    const visibleIds = shownRef.current.map((r) => r.id);
    setSelected((s) => {
      const next = nextSelection({ id, mods, visibleIds, selectedIds: s.ids, anchorId: s.anchor });
      return { ids: next.selectedIds, anchor: next.anchorId };
    });
  }, []);
  const clearSelection = useCallback(() => setSelected({ ids: [], anchor: null }), []);
  const onSort = useCallback((key: RunSortKey) => setSort((s) => nextRunSort(s, key)), []);

  const statusFilter = filter.statuses;
  const onStatusChange = useCallback(
    ({ previous, next }: { previous: string | null; next: string }) => {
      if (leavesStatusFilter(previous, next, statusFilter)) clearSelection();
    },
    [statusFilter, clearSelection],
  );
  const reload = useCallback(() => void load(), [load]);

  // Archive or unarchive of the selection: busy until the list it asks for lands.
  const bulk = useAction(
    async ({ verb, ids }: { verb: "archive" | "unarchive"; ids: readonly string[] }): Promise<Result<ArchiveResult | UnarchiveResult>> =>
      verb === "archive" ? sequenceArchive(ids) : sequenceUnarchive(ids),
    {
      onSuccess: (answer) => {
        const outcome = "unarchived" in answer ? unarchiveOutcome(answer as UnarchiveResult) : archiveOutcome(answer as ArchiveResult);
        (outcome.ok ? toastSuccess : toastError)(outcome.message);
        clearSelection();
        return load();
      },
      onFailure: toastError,
    },
  );
  const bulkOut = bulk.state.kind === "running" ? bulk.state.input.verb : null;

  const ready = bootstrapped && contextsLoaded;
  const projectOptions = projectFacetOptions(list.kind === "ready" ? list.value.projectFacets : [], filter, projects ?? []);
  const projectGroups = projectFacetGroups(projectOptions, contextOfProject, inventory, inventory.nameOf);

  let right: React.ReactNode = null;
  let rightKey = "none";
  if (launcher.open) {
    rightKey = `launcher:${launcherKey(launcher.seed)}`;
    right = (
      <RunLauncher
        key={rightKey}
        seed={launcher.seed}
        projects={projects}
        projectLabels={projectLabels}
        contextOfProject={contextOfProject}
        selectedContextId={selectedContextId}
        onClose={() => setLauncher({ open: false })}
        onStarted={(id) => {
          setLauncher({ open: false });
          setSelected({ ids: [id], anchor: id });
          void load();
        }}
      />
    );
  } else if (selected.ids.length === 1) {
    rightKey = `detail:${selected.ids[0]!}`;
    right = <RunDetail runId={selected.ids[0]!} onClose={clearSelection} onMutated={reload} onStatusChange={onStatusChange} />;
  } else if (selected.ids.length > 1) {
    rightKey = "bulk";
    // Not while the rows on screen are the previous filter's.
    right = (
      <fieldset disabled={previousQuery} className="contents">
        <BulkRunActions
          selected={selected.ids}
          loaded={runs}
          pending={bulkOut}
          onArchive={() => void bulk.run({ verb: "archive", ids: selected.ids })}
          onUnarchive={() => void bulk.run({ verb: "unarchive", ids: selected.ids })}
          onClear={clearSelection}
        />
      </fieldset>
    );
  }

  return (
    <ListDetail
      testId="sequence-view"
      title="Sequence"
      titleExtra={
        <span className="text-xs">
          <LiveIndicator connected={connected} reason={liveProblem} testId="sequence-live" />
        </span>
      }
      actions={
        <>
          <Button size="sm" variant="ghost" onClick={() => navigate("sequence-design")}>
            Design sequences
          </Button>
          <Button size="sm" icon={RefreshCw} disabled={!ready} busy={loading} onClick={() => void load()}>
            Refresh
          </Button>
          <Button
            size="sm"
            variant="accent"
            icon={Plus}
            disabled={!ready}
            onClick={() => {
              clearSelection();
              setLauncher({ open: true, seed: null });
            }}
          >
            New run
          </Button>
        </>
      }
      filters={
        <>
          {admissionPaused && <QueuePausedBanner />}
          <RunFilterBar filter={filter} projectGroups={projectGroups} onChange={setFilter} />
        </>
      }
      read={list}
      slow={slow}
      placeholder={previousQuery}
      placeholderText={placeholderLine("runs", [
        ["status", filter.statuses.join(", ")],
        ["project", filter.projects.map((p) => (p === null ? "none" : (projectLabels.get(p) ?? p))).join(", ")],
        ["archived", filter.archived],
        ["context", selectedContextId],
      ])}
      loading={<p className="p-3 text-text-muted">Loading runs…</p>}
      failureText={(message) => `sequence runs failed, ${message}`}
      refreshText={listRefreshFailedText}
      onRetry={reload}
      unreadable={(value) => unreadableText(value.unreadable, "run", "runs")}
      detail={right}
      detailKey={rightKey}
      onCloseDetail={() => {
        if (launcher.open) setLauncher({ open: false });
        else clearSelection();
      }}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(value) => (
        <>
          {shown.length === 0 ? (
            <p className="p-3 text-text-muted">
              {hasRunFilter(filter) || selectedContextId !== null ? (
                "No runs match the current filters."
              ) : (
                <>
                  No runs, start one with <em>New run</em>.
                </>
              )}
            </p>
          ) : (
            <RunsTable
              runs={shown}
              sort={sort}
              onSort={onSort}
              selected={selectedSet}
              onSelect={onSelect}
              usageTitle={usageUnitTitles[unit]}
              showContext={multiContext}
              format={format}
            />
          )}
          <ListFooter shown={runs.length + value.unreadable} total={value.total} loading={loading} onLoadMore={() => setLimit((l) => l + pageSize)} />
        </>
      )}
    </ListDetail>
  );
}
