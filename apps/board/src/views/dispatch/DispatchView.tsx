import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Plus, RefreshCw } from "lucide-react";
import type { Result } from "../../bridge/result";
import { useContextSelection } from "../../contexts/hooks";
import {
  dispatchHealth,
  dispatchJobStatus,
  dispatchList,
  isDispatchUnreachable,
} from "../../daemons/dispatch";
import type { DispatchHealth, DispatchJob } from "../../daemons/dispatch-types";
import {
  dispatchCircuitReset,
  dispatchHistory,
  dispatchListSummary,
  dispatchStats,
  type DispatchHistory,
  type DispatchStats,
  type JobListSummary,
} from "../../services/dispatch/cli";
import { friendlyError } from "../../services/foreman/report";
import { useLiveRefresh } from "../../services/jobs/live-refresh";
import { sequenceHistory, type SequenceHistory } from "../../services/sequence/client";
import { useUsageUnit } from "../../services/usage/unit";
import { Button } from "../../ui/Button";
import { EmptyState } from "../../ui/EmptyState";
import { ListFooter } from "../../ui/ListFooter";
import { ListDetail, placeholderLine } from "../../ui/ListDetail";
import { RefreshNote } from "../../ui/ReadNotes";
import { useSplitRatio } from "../../ui/SplitPane";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useClockFormat } from "../../utils/clock-format";
import { pageSize, usePagingReset } from "../../utils/paging";
import { useRead } from "../../utils/reads";
import { useNow } from "../../utils/use-now";
import { useNavigation, useNavigationIntent } from "../navigation";
import { HistorySignals } from "./HistorySignals";
import { JobDetailPanel, useJobActions } from "./JobDetailPanel";
import { useAction } from "../../utils/actions";
import { JobFilterBar } from "./JobFilterBar";
import { JobStatsStrip } from "./JobStatsStrip";
import { JobTable } from "./JobTable";
import {
  filtersActive,
  jobQuery,
  nextJobSort,
  noFilter,
  sideReadNote,
  sinceFor,
  sortJobs,
  summaryParts,
  type JobFilter,
  type JobQuery,
  type JobSort,
  type JobSortKey,
} from "./model";
import { NewTaskForm } from "./NewTaskForm";
import { LiveIndicator } from "../../ui/LiveIndicator";

export interface DispatchReaders {
  list: (query: JobQuery, limit: number) => Promise<Result<DispatchJob[]>>;
  summary: (query: JobQuery) => Promise<Result<JobListSummary>>;
  stats: () => Promise<Result<DispatchStats>>;
  health: () => Promise<Result<DispatchHealth>>;
  dispatchHistory: (query: { since: string; caller?: string }) => Promise<Result<DispatchHistory>>;
  sequenceHistory: (query: { since: string }) => Promise<Result<SequenceHistory>>;
}

export const defaultDispatchReaders: DispatchReaders = {
  list: (query, limit) => dispatchList(query.statuses ?? [], query.caller, limit, query.contextId),
  summary: (query) => dispatchListSummary(query),
  stats: dispatchStats,
  health: dispatchHealth,
  dispatchHistory,
  sequenceHistory,
};

export interface DispatchViewProps {
  readers?: DispatchReaders;
  initialFilter?: JobFilter;
  /** Resolves the job of a selection the page does not hold (tests). */
  fetchJob?: (id: string) => Promise<Result<DispatchJob>>;
}

/**
 * The page's row with the id, or the job fetched from the daemon when the page
 * lacks it. While a new fetch is out, and when a later fetch fails, the job shown
 * before stays, so an open detail is not unmounted by a load; a job never shown
 * whose fetch fails shows none.
 */
// `loads` counts finished loads: a job off the page is read again after each, even
// when the page itself came back unchanged (and so kept its objects).
function useSelectedJob(
  selectedId: string | null,
  jobs: readonly DispatchJob[] | null,
  loads: number,
  fetchJob: (id: string) => Promise<Result<DispatchJob>>,
): DispatchJob | null {
  const onPage = selectedId !== null ? (jobs?.find((j) => j.id === selectedId) ?? null) : null;
  const [kept, setKept] = useState<DispatchJob | null>(null);
  if (onPage !== null && onPage !== kept) setKept(onPage);
  const missing = selectedId !== null && jobs !== null && onPage === null;
  const off = useRead(() => fetchJob(selectedId ?? ""), {
    key: ["selected job", selectedId, loads],
    enabled: missing,
    onKeyChange: "keep",
    readOnReturn: false,
    share: false,
  });
  const { state } = off;
  const fetched = missing && state.kind === "ready" && state.value.id === selectedId ? state.value : null;
  if (fetched !== null && fetched !== kept) setKept(fetched);
  if (selectedId === null || jobs === null) return null;
  if (onPage !== null) return onPage;
  if (fetched !== null) return fetched;
  return kept?.id === selectedId ? kept : null;
}

export function DispatchView({ readers = defaultDispatchReaders, initialFilter = noFilter, fetchJob = dispatchJobStatus }: DispatchViewProps) {
  const { navigate } = useNavigation();
  const { selectedContextId, loaded: directoryLoaded } = useContextSelection();
  const { unit } = useUsageUnit();
  const { formatTimestamp } = useClockFormat();
  const [loads, setLoads] = useState(0);
  const [filter, setFilter] = useState<JobFilter>(initialFilter);
  const [sort, setSort] = useState<JobSort | null>(null);
  const [limit, setLimit] = usePagingReset(`${filter.status}|${filter.caller}|${selectedContextId}`);
  const [lookback, setLookback] = useState(7);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [ratio, setRatio] = useSplitRatio("board:dispatch-split-ratio", 0.55, 0.25);
  // Each of the six reads is drawn as it lands, so a slow program read never
  // holds the daemon's list. The list is named by its filter, page and context:
  // a change keeps the shown rows with the footer busy until its answer, and an
  // older query's answer is dropped; unchanged jobs keep their objects.
  // Refresh, a queued task and a changed job ask all six (busy); ticks and
  // transitions refresh them in the background.
  const query = jobQuery(filter, selectedContextId);
  // A job off the page is read again after each list load, even when the page came back unchanged.
  const offPage = useRef(false);
  const list = useRead<DispatchJob[], Error, "unavailable">(
    async () => {
      try {
        const answer = await readers.list(query, limit);
        performance.mark("dispatch:list-read");
        return answer;
      } catch (thrown) {
        return { ok: false as const, error: new Error(friendlyError(thrown instanceof Error ? thrown.message : String(thrown))) };
      }
    },
    {
      key: ["dispatch", filter.status, filter.caller, selectedContextId],
      page: limit,
      onKeyChange: "keep",
      enabled: directoryLoaded,
      named: (error) => (isDispatchUnreachable(error) ? ("unavailable" as const) : null),
      onValue: () => {
        if (offPage.current) setLoads((n) => n + 1);
      },
    },
  );
  const summary = useRead<JobListSummary>(
    async ({ previous, asked }) => {
      const answer = await readers.summary(query);
      if (!answer.ok && (previous === null || asked)) console.warn("[board] dispatch summary read failed", answer.error);
      return answer;
    },
    { key: ["dispatch summary", filter.status, filter.caller, selectedContextId], onKeyChange: "keep", enabled: directoryLoaded },
  );
  // No filter narrows the stats and the daemon's health: they follow the live refresh.
  const stats = useRead(() => readers.stats(), { enabled: directoryLoaded });
  const health = useRead(() => readers.health(), { enabled: directoryLoaded });
  const dispatchHistoryRead = useRead(
    () => readers.dispatchHistory({ since: sinceFor(Date.now(), lookback), ...(filter.caller !== null ? { caller: filter.caller } : {}) }),
    { key: ["dispatch history", lookback, filter.caller], onKeyChange: "keep", enabled: directoryLoaded },
  );
  const sequenceHistoryRead = useRead(() => readers.sequenceHistory({ since: sinceFor(Date.now(), lookback) }), {
    key: ["sequence history", lookback],
    onKeyChange: "keep",
    enabled: directoryLoaded,
  });
  const { state, last, askedReading: busy, previousQuery } = list;
  const reads = [list, summary, stats, health, dispatchHistoryRead, sequenceHistoryRead];
  const readsRef = useRef(reads);
  useLayoutEffect(() => {
    readsRef.current = reads;
  });
  // The store actions are stable; the callbacks reach the reads through the ref.
  const refresh = useCallback(async () => void (await Promise.all(readsRef.current.map((r) => r.refresh()))), []);
  const load = useCallback(async () => void (await Promise.all(readsRef.current.map((r) => r.ask()))), []);
  const soon = useCallback((delayMs: number) => readsRef.current.forEach((r) => r.soon(delayMs)), []);

  const live = useLiveRefresh({ refresh, soon });
  const jobActions = useJobActions(load);

  useNavigationIntent("dispatch", (intent) => {
    if (intent.kind === "row") {
      setSelectedId(intent.id);
      setFormOpen(false);
    }
  });

  // Marks the moment a load's data is in the page; the timing of the view is read from it.
  useLayoutEffect(() => {
    if (state.kind === "ready") performance.mark("dispatch:rendered");
  }, [state]);

  // Under the named state the last good page stays behind it, so an open detail stays open.
  const jobs = last;
  const selectedOffPage = selectedId !== null && jobs !== null && !jobs.some((j) => j.id === selectedId);
  useLayoutEffect(() => {
    offPage.current = selectedOffPage;
  });
  const selectedJob = useSelectedJob(selectedId, jobs, loads, fetchJob);
  const running = (jobs?.some((j) => j.status === "running") ?? false) || selectedJob?.status === "running";
  // The table and the detail tick on their own; the view needs the clock only while the order depends on it.
  const now = useNow(1000, running && sort !== null);
  const sorted = useMemo(() => (jobs ? sortJobs(jobs, sort, now, unit) : []), [jobs, sort, now, unit]);
  const onSort = useCallback((key: JobSortKey) => setSort((s) => nextJobSort(s, key)), []);
  const onSelect = useCallback((id: string) => setSelectedId(id), []);

  const clearCircuit = useAction(dispatchCircuitReset, {
    onSuccess: (answer) => {
      toastSuccess(answer.wasOpen ? "Provider circuit cleared, claims resume." : "Circuit was already closed.");
      return refresh();
    },
    onFailure: (message) => toastError(friendlyError(message)),
  });
  // Through a ref, so the memoised strip draws again only when its reads change.
  const clearRef = useRef(clearCircuit);
  useLayoutEffect(() => {
    clearRef.current = clearCircuit;
  });
  const onClearCircuit = useCallback(() => void clearRef.current.run(), []);
  const { total, callers } = useMemo(() => summaryParts(summary.state, summary.previousQuery), [summary.state, summary.previousQuery]);

  const connected = live.connected && state.kind === "ready";
  // Why not live: the stream's reason first, else the list read's own failure.
  const liveReason =
    live.problem ??
    (state.kind === "failed"
      ? state.message
      : state.kind === "named"
        ? "the dispatch daemon is not running"
        : state.kind === "loading"
          ? "waiting for the job list"
          : null);

  const detail = formOpen ? (
    <NewTaskForm
      selectedContextId={selectedContextId}
      onClose={() => setFormOpen(false)}
      onQueued={async () => {
        await load();
        setFormOpen(false);
      }}
    />
  ) : selectedJob ? (
    <JobDetailPanel
      job={selectedJob}
      actions={jobActions}
      onClose={() => setSelectedId(null)}
      onJobChanged={load}
      onOpenSettings={() => navigate("settings")}
    />
  ) : null;

  // Beside an open job only the table stands in the list's pane: the strips, the filter bar, the
  // count and the summary's note are across the whole width. Beside the new-task form the whole
  // content is left of it.
  const shown = state.kind === "ready" ? state.value : null;
  const narrowed = filtersActive(filter, selectedContextId);
  const summaryNote = sideReadNote("summary", summary.state);
  const strips = shown !== null && (
    <>
      <JobStatsStrip stats={stats.state} health={health.state} slow={stats.slow ?? health.slow} clearing={clearCircuit.busy} onClearCircuit={onClearCircuit} />
      <HistorySignals lookbackDays={lookback} onLookbackChange={setLookback} dispatch={dispatchHistoryRead.state} sequence={sequenceHistoryRead.state} slow={dispatchHistoryRead.slow ?? sequenceHistoryRead.slow} />
      {(shown.length > 0 || narrowed) && (
        <>
          <JobFilterBar filter={filter} callers={callers} onChange={setFilter} />
          <ListFooter shown={shown.length} total={total} loading={busy} onLoadMore={() => setLimit((n) => n + pageSize)} />
          <RefreshNote error={summaryNote} slow={summary.slow} testId="summary-note">
            {summaryNote}
          </RefreshNote>
        </>
      )}
    </>
  );
  return (
    <ListDetail
      testId="dispatch-view"
      title="Dispatch"
      titleExtra={<LiveIndicator connected={connected} reason={liveReason} testId="dispatch-live" />}
      actions={
        <>
          <Button icon={RefreshCw} onClick={() => void load()}>
            Refresh
          </Button>
          <Button
            variant="accent"
            icon={Plus}
            onClick={() => {
              setSelectedId(null);
              setFormOpen(true);
            }}
          >
            New task
          </Button>
        </>
      }
      read={state}
      slow={list.slow}
      placeholder={previousQuery}
      placeholderText={placeholderLine("jobs", [["status", filter.status], ["caller", filter.caller], ["context", selectedContextId], ["the last", `${lookback} days`]])}
      failureText={(message) => `dispatch list failed, ${message}`}
      refreshText={(message) => `refresh failed, showing the last good list: ${message}`}
      onRetry={() => void load()}
      named={() => (
        <div className="flex flex-col items-center gap-2">
          <EmptyState
            title="The dispatch daemon is not running."
            description="Queued jobs are safe, nothing claims them while it is down. Foreman is where the daemons are started."
          />
          <Button size="sm" onClick={() => navigate("foreman")}>
            Open Foreman
          </Button>
        </div>
      )}
      wide={formOpen ? undefined : strips}
      filters={formOpen ? strips : undefined}
      detail={detail}
      detailKey={formOpen ? "new-task" : selectedJob?.id}
      onCloseDetail={() => {
        if (formOpen) setFormOpen(false);
        else setSelectedId(null);
      }}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(page) =>
        page.length === 0 ? (
          narrowed ? <EmptyState title="No jobs match the current filters." /> : <EmptyState title="No jobs yet." description="Queue one with “New task”." />
        ) : (
          <JobTable jobs={sorted} sort={sort} onSort={onSort} selectedId={selectedId} onSelect={onSelect} unit={unit} formatTime={formatTimestamp} />
        )
      }
    </ListDetail>
  );
}
