import { useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MutableRefObject, type ReactNode } from "react";
import { Lightbulb, Plus, RefreshCw, ScanSearch, X } from "lucide-react";
import { chunk, countFailed, keepSucceeded } from "../../contexts/fan-out";
import { useContextSelection } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import { failWith, ok, type Result } from "../../bridge/result";
import { emptyVerificationState, readIdeaActivity, type VerificationState } from "../../services/ideas/activity";
import {
  ideasAdd,
  ideasCategories,
  ideasList,
  ideasPin,
  ideasSubsystems,
  ideasTriage,
  ideasUnpin,
  ideasUpdate,
  ideasVerifySweep,
} from "../../services/ideas/client";
import { triageOutcome, verifySweepOutcome, type IdeasOutcome } from "../../services/ideas/outcomes";
import type { GroupingFilter, Idea, IdeaListFilter } from "../../services/ideas/records";
import { shortId } from "../../services/ideas/records";
import { useLiveRefresh } from "../../services/jobs/live-refresh";
import { sequenceArchive, sequenceRetry } from "../../services/sequence/client";
import { nextSelection } from "../../services/sequence/runs";
import { Button } from "../../ui/Button";
import { RegionBoundary } from "../../ui/RegionBoundary";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { EmptyState } from "../../ui/EmptyState";
import { ListDetail, placeholderLine } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { VirtualList } from "../../ui/VirtualList";
import { cx } from "../../ui/cx";
import { toast, toastError, toastSuccess } from "../../ui/toast-store";
import { useDebouncedValue } from "../../utils/debounce";
import { labelOrRemoved } from "../../utils/format";
import { useNow } from "../../utils/use-now";
import { unreadableText } from "../../utils/entries";
import { useAction, useActions } from "../../utils/actions";
import { useRead, type ReadState } from "../../utils/reads";
import { yieldToPage } from "../../utils/slices";
import { useNavigation } from "../navigation";
import { GroupingPanel, type ReportState } from "./GroupingPanel";
import { IdeaComposer } from "./IdeaComposer";
import { IdeaFilters, type IdeaFilterValues } from "./IdeaFilters";
import { EditIdeaForm, NewIdeaForm } from "./IdeaForms";
import { IdeaRow } from "./IdeaRow";
import { ScoreBar, WorkingSetBar } from "./BulkBars";
import { VerificationStrip, type VerificationVerb } from "./VerificationStrip";
import { VerifyDialog } from "./VerifyDialog";
import { activityOf, bulkText, clampSweepCap, DEBOUNCE_MS, groupIdeaIds, sortIdeas, sweepCapDefault, sweepPlan, visibleIdeas, type GroupingMode, type IdeaSort } from "./model";

export { DEBOUNCE_MS };

const noIds: ReadonlySet<string> = new Set();
const noVerification = emptyVerificationState();

interface IdeasRead {
  ideas: Idea[];
  /** The ideas in the order of the sort chosen when the read began, worked out in a task of its own. */
  sorted: { sort: IdeaSort; ideas: Idea[] };
  /** Ideas of the list left out for failing their check. */
  unreadable: number;
  processing: ReadonlySet<string>;
  verification: VerificationState;
}
type Mode = "list" | GroupingMode;
type RightPane = { kind: "none" } | { kind: "new" } | { kind: "edit"; idea: Idea };

const initialFilters: IdeaFilterValues = { project: "", kind: "", status: "open", pinnedOnly: false, sort: "quadrant", text: "" };

const showOutcome = (outcome: IdeasOutcome) => toast(outcome.kind, outcome.message);

type BulkJob = { verb: "pin" | "unpin"; ids: string[] } | { verb: "score"; ids: string[]; patch: { impact?: number; effort?: number } };
const bulkVerbs: Record<BulkJob["verb"], string> = { pin: "Pinned", unpin: "Unpinned", score: "Scored" };

async function inChunks<T>(ids: readonly string[], call: (id: string) => Promise<Result<T>>) {
  const settled: PromiseSettledResult<Result<T>>[] = [];
  for (const part of chunk(ids, 8)) settled.push(...(await Promise.allSettled(part.map(call))));
  return settled;
}

// The switcher sits above the list in list mode and in the grouping panel otherwise, so a
// switch mounts it anew; `refocus` names the button that had the focus when it was pressed.
function ModeSwitcher({ mode, onMode, refocus }: { mode: Mode; onMode: (mode: Mode) => void; refocus: MutableRefObject<Mode | null> }) {
  const modes: [Mode, string][] = [
    ["list", "List"],
    ["subsystem", "Subsystem"],
    ["category", "Category"],
  ];
  const group = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (refocus.current !== mode) return;
    refocus.current = null;
    group.current?.querySelector<HTMLButtonElement>('button[aria-pressed="true"]')?.focus();
  }, [mode, refocus]);
  // Keys pressed here are the switcher's own, never the list's.
  const stop = (event: KeyboardEvent) => event.stopPropagation();
  return (
    <div ref={group} role="group" aria-label="Grouping" onKeyDown={stop} className="inline-flex overflow-hidden rounded border border-border">
      {modes.map(([value, label]) => (
        <button
          key={value}
          type="button"
          aria-pressed={mode === value}
          onClick={(event) => {
            refocus.current = value !== mode && document.activeElement === event.currentTarget ? value : null;
            onMode(value);
          }}
          className={cx("px-2 py-0.5", mode === value ? "bg-bg-active text-text" : "text-text-muted hover:text-text")}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** A grouping read as the panel shows it. */
function reportState<T>(state: ReadState<T>): ReportState<T> {
  if (state.kind === "loading") return state;
  if (state.kind === "failed") return { kind: "error", message: state.message };
  return { kind: "ready", report: state.value, refreshError: state.refreshError };
}

export function IdeasView() {
  const { navigate } = useNavigation();
  const { selectedContextId, loaded } = useContextSelection();
  const { projects, nameById, bareNameById, contextOfProject, loaded: projectsLoaded, refresh: refreshProjects } = useContextProjects();
  const [filters, setFilters] = useState<IdeaFilterValues>(initialFilters);
  const text = useDebouncedValue(filters.text, DEBOUNCE_MS);
  // The sort a read orders its list by, so that drawing it needs no sort of its own.
  const sortRef = useRef(filters.sort);
  sortRef.current = filters.sort;
  const [mode, setMode] = useState<Mode>("list");
  const [ratio, setRatio] = useSplitRatio("board:ideas-split-ratio", 0.5, 0.3);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const [anchorId, setAnchorId] = useState<string | null>(null);
  const [right, setRight] = useState<RightPane>({ kind: "none" });
  const [composerUnsaved, setComposerUnsaved] = useState(false);
  const [verifyOpen, setVerifyOpen] = useState(false);
  const [capText, setCapText] = useState(String(sweepCapDefault));
  const [group, setGroup] = useState<string | null>(null);
  // Ages move on while the view stays open: an idea turns 30 days old without a reload.
  const now = useNow(60_000);

  const listFilter = useMemo((): IdeaListFilter => {
    const f: IdeaListFilter = {};
    if (filters.project === "global") f.scope = "global";
    else if (filters.project !== "") f.project = filters.project;
    if (filters.kind !== "") f.kind = filters.kind;
    if (filters.status !== "") f.status = filters.status;
    if (selectedContextId !== null) f.contextId = selectedContextId;
    if (filters.pinnedOnly) f.pinnedOnly = true;
    return f;
  }, [filters.project, filters.kind, filters.status, filters.pinnedOnly, selectedContextId]);

  const list = useRead(
    async (): Promise<Result<IdeasRead>> => {
      const sort = sortRef.current;
      const [answer, activity] = await Promise.all([ideasList(listFilter), readIdeaActivity()]);
      if (!answer.ok) return answer;
      await yieldToPage();
      const sorted = { sort, ideas: sortIdeas(answer.value.entries, sort) };
      await yieldToPage();
      let processing: ReadonlySet<string> = new Set();
      if (activity.processing.ok) processing = activity.processing.value;
      else console.warn("Ideas: failed to load processing state", activity.processing.error);
      let verification = emptyVerificationState();
      if (activity.verification.ok) verification = activity.verification.value;
      else console.warn("Ideas: failed to load verification runs", activity.verification.error);
      return ok({ ideas: answer.value.entries, sorted, unreadable: answer.value.unreadable, processing, verification });
    },
    // "A ready list stays on screen" while the read of a changed filter is out.
    { key: ["ideas", listFilter], enabled: loaded, onKeyChange: "keep" },
  );
  const shownRead = list.value;
  const shownState: ReadState<IdeasRead> = list.state;
  const processing = shownRead?.processing ?? noIds;
  const verification = shownRead?.verification ?? noVerification;

  const { refresh: refreshList } = list;
  const refresh = useCallback(() => void refreshList(), [refreshList]);
  useLiveRefresh(list);

  // Grouping reads: lazy (read when their mode is shown), started over by a filter
  // change; Refresh reads again under the shown report, which a failure keeps.
  const groupingFilter = useMemo((): GroupingFilter => {
    const { contextId: _context, pinnedOnly: _pinned, ...rest } = listFilter;
    return rest;
  }, [listFilter]);
  const subsystemsRead = useRead(() => ideasSubsystems(groupingFilter), {
    key: ["subsystems", groupingFilter],
    enabled: mode === "subsystem",
    readOnReturn: false,
  });
  const categoriesRead = useRead(() => ideasCategories(groupingFilter), {
    key: ["categories", groupingFilter],
    enabled: mode === "category",
    readOnReturn: false,
  });
  const subsystems = useMemo(() => reportState(subsystemsRead.state), [subsystemsRead.state]);
  const categories = useMemo(() => reportState(categoriesRead.state), [categoriesRead.state]);
  const readGrouping = (which: GroupingMode) => void (which === "subsystem" ? subsystemsRead.ask() : categoriesRead.ask());

  const ideas = useMemo(() => shownRead?.ideas ?? [], [shownRead]);
  const ideasById = useMemo(() => {
    const byId = new Map<string, Idea>();
    for (const idea of ideas) byId.set(idea.id, idea);
    return byId;
  }, [ideas]);
  const sorted = shownRead?.sorted;
  const visible = useMemo(
    () => (sorted !== undefined && sorted.sort === filters.sort && text.trim() === "" ? sorted.ideas : visibleIdeas(ideas, text, filters.sort)),
    [ideas, sorted, text, filters.sort],
  );
  const groupIds = useMemo(() => {
    if (mode === "list") return [];
    const state = mode === "subsystem" ? subsystems : categories;
    return state.kind === "ready" ? groupIdeaIds(mode, state.report, group, ideasById, text) : [];
  }, [mode, subsystems, categories, group, ideasById, text]);
  const addressable = useMemo(() => (mode === "list" ? visible.map((i) => i.id) : groupIds), [mode, visible, groupIds]);
  const selectedSet = useMemo(() => new Set(selectedIds), [selectedIds]);
  const selected = useMemo(
    () => (selectedSet.size === 0 ? [] : addressable.filter((id) => selectedSet.has(id)).flatMap((id) => ideasById.get(id) ?? [])),
    [addressable, selectedSet, ideasById],
  );

  const clearSelection = useCallback(() => {
    setSelectedIds([]);
    setAnchorId(null);
  }, []);

  const onSelect = useCallback(
    (id: string, mods: { range: boolean; toggle: boolean }) => {
      const next = nextSelection({ id, mods, visibleIds: addressable, selectedIds, anchorId });
      setSelectedIds(next.selectedIds);
      setAnchorId(next.anchorId);
    },
    [addressable, selectedIds, anchorId],
  );

  const refocusMode = useRef<Mode | null>(null);
  const changeMode = (next: Mode) => {
    if (next === mode) return;
    setMode(next);
    setGroup(null);
    clearSelection();
  };

  // Each action below stays busy until the list read it asks for lands.
  const afterPinsChange = (unpinned: readonly string[]) => {
    if (filters.pinnedOnly && unpinned.length > 0) {
      const gone = new Set(unpinned);
      setSelectedIds((ids) => ids.filter((id) => !gone.has(id)));
      setAnchorId((a) => (a !== null && gone.has(a) ? null : a));
    }
    return refreshList();
  };

  // One idea's pin or unpin, per idea.
  const pins = useActions((pin: boolean, id) => (pin ? ideasPin(id) : ideasUnpin(id)), {
    onSuccess: (_, pin, id) => {
      toastSuccess(pin ? "Added to your working set." : "Removed from your working set.");
      return afterPinsChange(pin ? [] : [id]);
    },
    onFailure: toastError,
  });
  // The rows keep one handler across renders.
  const pinsNow = useRef(pins);
  pinsNow.current = pins;
  const togglePin = useCallback((idea: Idea) => void pinsNow.current.of(idea.id).run(!idea.pinned), []);

  // A bulk action on the selection, one at a time.
  const bulk = useAction(
    async (job: BulkJob) => ok(await inChunks(job.ids, job.verb === "score" ? (id) => ideasUpdate(id, job.patch) : job.verb === "pin" ? ideasPin : ideasUnpin)),
    {
      onSuccess: (settled, job) => {
        const failed = countFailed(settled);
        const text = bulkText(bulkVerbs[job.verb], job.ids.length - failed, job.ids.length);
        if (failed === 0) toastSuccess(text);
        else toastError(text);
        if (job.verb === "score") return refreshList();
        return afterPinsChange(job.verb === "pin" ? [] : keepSucceeded(job.ids, settled));
      },
    },
  );
  const bulkOut = bulk.state.kind === "running" ? bulk.state.input.verb : null;

  const scopeLabel = useCallback(
    (idea: Idea) => (idea.scope === "global" || !idea.projectId ? "global" : labelOrRemoved(idea.projectId, nameById).label),
    [nameById],
  );
  const cap = clampSweepCap(capText);
  const plan = useMemo(() => sweepPlan(selected, visible, cap, verification.coveredIds, scopeLabel), [selected, visible, cap, verification.coveredIds, scopeLabel]);

  const sweep = useAction((job: { ids: string[]; cap: number }) => ideasVerifySweep(job.ids, { maxIdeas: job.cap }), {
    onSuccess: (report) => {
      showOutcome(verifySweepOutcome(report));
      setVerifyOpen(false);
      return refreshList();
    },
    onFailure: toastError,
  });

  // Triage, or its preview (`dryRun`), which changes nothing.
  const triage = useAction((dryRun: boolean) => ideasTriage({ dryRun }), {
    onSuccess: (report, dryRun) => {
      showOutcome(triageOutcome(report));
      if (!dryRun) return refreshList();
    },
    onFailure: toastError,
  });

  const openRun = (runId: string) => navigate("sequence", { kind: "row", id: runId });
  // A finished verification run's retry or dismiss, per run.
  const verificationRuns = useActions(
    async (verb: VerificationVerb, runId): Promise<Result<unknown>> => {
      if (verb === "retry") return sequenceRetry(runId);
      const answer = await sequenceArchive([runId]);
      if (!answer.ok) return answer;
      const live = answer.value.notTerminal[0];
      if (answer.value.archived === 0 && live) return failWith(`Run is still ${live.status}, so it cannot be dismissed yet`);
      return answer;
    },
    {
      onSuccess: (_, verb, runId) => {
        if (verb === "retry") toastSuccess(`Retrying verification run ${shortId(runId)}`);
        return refreshList();
      },
      onFailure: toastError,
    },
  );

  const createIdea = (idea: Parameters<typeof ideasAdd>[0]) =>
    ideasAdd(idea, idea.scope === "project" && selectedContextId !== null ? { contextId: selectedContextId } : {});
  const afterForm = (done: string) => async () => {
    toastSuccess(done);
    await refreshList();
    setRight({ kind: "none" });
  };

  // A project is called removed only once the projects are read; before that its badge waits.
  const projectLabel = (idea: Idea) =>
    !idea.projectId ? null : bareNameById.has(idea.projectId) || projectsLoaded ? labelOrRemoved(idea.projectId, bareNameById) : null;

  const switcher = <ModeSwitcher mode={mode} onMode={changeMode} refocus={refocusMode} />;
  const body = (): ReactNode => {
    if (mode !== "list")
      return (
        <GroupingPanel
          mode={mode}
          subsystems={subsystems}
          categories={categories}
          slow={mode === "subsystem" ? subsystemsRead.slow : categoriesRead.slow}
          switcher={switcher}
          allStatuses={filters.status === ""}
          contextChosen={selectedContextId !== null}
          group={group}
          onGroup={(g) => {
            setGroup(g);
          }}
          groupIds={groupIds}
          ideasById={ideasById}
          selectedIds={selectedSet}
          onSelect={onSelect}
          onSelectAll={(ids) => {
            setSelectedIds([...ids]);
            setAnchorId(ids[0] ?? null);
          }}
          reading={(mode === "subsystem" ? subsystemsRead : categoriesRead).reading}
          onRead={() => readGrouping(mode)}
        />
      );
    if (visible.length === 0) return <EmptyState title="No ideas match." description="Use New idea to capture one." />;
    return (
      <VirtualList
        label="Ideas"
        testId="ideas-list"
        count={visible.length}
        rowKey={(i) => visible[i]!.id}
        estimate={58}
        renderItem={(i) => {
          const idea = visible[i]!;
          return (
            <IdeaRow
              idea={idea}
              selected={selectedSet.has(idea.id)}
              activity={activityOf(idea.id, processing, verification)}
              projectLabel={projectLabel(idea)}
              now={now}
              onSelect={onSelect}
              pinning={pins.of(idea.id).busy}
              onTogglePin={togglePin}
            />
          );
        }}
      />
    );
  };

  // The composer stays mounted, hidden, while an idea form stands in its place: what was typed into it is there after the form.
  const rightPane: ReactNode = (
    <>
      {right.kind === "new" && <NewIdeaForm projects={projects} onClose={() => setRight({ kind: "none" })} onCreate={createIdea} onCreated={afterForm("Idea created")} />}
      {right.kind === "edit" && (
        <EditIdeaForm
          key={right.idea.id}
          idea={right.idea}
          onClose={() => setRight({ kind: "none" })}
          onSave={(patch) => ideasUpdate(right.idea.id, patch)}
          onSaved={afterForm("Idea updated")}
        />
      )}
      <div hidden={right.kind !== "none"} className={cx("flex h-full min-h-0 flex-col gap-2 overflow-auto pl-2", right.kind !== "none" && "hidden")}>
        {/* Not while the rows on screen are the previous filter's; what is typed stays. */}
        <fieldset disabled={list.previousQuery} className="contents">
          {selected.length > 0 && (
            <>
              <WorkingSetBar selected={selected} running={bulkOut} onPin={(ids, pin) => void bulk.run({ verb: pin ? "pin" : "unpin", ids })} />
              <ScoreBar selected={selected} running={bulkOut} onScore={(patch) => void bulk.run({ verb: "score", ids: selected.map((i) => i.id), patch })} />
            </>
          )}
          <IdeaComposer
            selected={selected}
            projects={projects}
            projectNameById={nameById}
            contextOfProject={contextOfProject}
            onActionDone={() => {
              clearSelection();
              return refreshList();
            }}
            onEdit={(idea) => setRight({ kind: "edit", idea })}
            onUnsavedChange={setComposerUnsaved}
          />
        </fieldset>
      </div>
    </>
  );

  return (
    <>
      <ListDetail
        testId="ideas-view"
        title={
          <>
            <Lightbulb size={16} aria-hidden />
            Ideas
          </>
        }
        actions={
          <>
            {selected.length > 0 && (
              <Button size="sm" icon={X} onClick={clearSelection}>
                Clear {selected.length} selected
              </Button>
            )}
            <Button size="sm" icon={ScanSearch} onClick={() => setVerifyOpen(true)}>
              Verify
            </Button>
            <Button size="sm" busy={triage.runningWith(true)} disabled={triage.busy} onClick={() => void triage.run(true)}>
              Preview
            </Button>
            <ConfirmButton label="Triage" confirmLabel="Run triage?" busy={triage.runningWith(false)} disabled={triage.busy} onConfirm={() => void triage.run(false)} />
            <Button
              size="sm"
              icon={RefreshCw}
              onClick={() => {
                void refreshProjects();
                refresh();
              }}
            >
              Refresh
            </Button>
            <Button size="sm" variant="accent" icon={Plus} onClick={() => setRight({ kind: "new" })}>
              New idea
            </Button>
          </>
        }
        filters={
          <>
            <IdeaFilters values={filters} projects={projects} projectLabels={nameById} onChange={(patch) => setFilters((f) => ({ ...f, ...patch }))} />
            <VerificationStrip state={verification} projectLabels={nameById} onOpen={openRun} actionOf={(run) => verificationRuns.of(run.runId)} />
            {mode === "list" && <div>{switcher}</div>}
          </>
        }
        read={shownState}
        slow={list.slow}
        placeholder={list.previousQuery}
        placeholderText={placeholderLine("ideas", [
          ["project", filters.project === "" ? null : (nameById.get(filters.project) ?? filters.project)],
          ["kind", filters.kind],
          ["status", filters.status],
          ["pinned only", filters.pinnedOnly ? "yes" : null],
        ])}
        loading={<p className="text-text-muted">Loading ideas…</p>}
        failureText={(message) => `ideas list failed, ${message}`}
        refreshText={(message) => `ideas list failed, ${message} (showing the last good list)`}
        onRetry={refresh}
        unreadable={(read) => unreadableText(read.unreadable, "idea", "ideas")}
        detail={rightPane}
        detailKey={right.kind === "edit" ? `edit-${right.idea.id}` : right.kind}
        swapsPanes
        // What was typed into the composer keeps it open; a form says so by what was typed into it.
        detailDirty={right.kind === "none" ? composerUnsaved : undefined}
        // The composer stands for the selected ideas: Escape there lets them go.
        onCloseDetail={() => (right.kind === "none" ? clearSelection() : setRight({ kind: "none" }))}
        split={{ ratio, onRatioChange: setRatio, minRatio: 0.3 }}
      >
        {body}
      </ListDetail>
      {verifyOpen && (
        <RegionBoundary region="Verify" variant="dialog" onClose={() => setVerifyOpen(false)}>
          <VerifyDialog
            plan={plan}
            capText={capText}
            onCapText={setCapText}
            busy={sweep.busy}
            onStart={() => void sweep.run({ ids: plan.sweptIds, cap })}
            onClose={() => setVerifyOpen(false)}
          />
        </RegionBoundary>
      )}
    </>
  );
}
