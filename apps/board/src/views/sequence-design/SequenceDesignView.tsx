// The sequence designer: the catalogue of every sequence in every context,
// beside the editor, the new-sequence form or the authoring panel.
import { useEffect, useMemo, useRef, useState } from "react";
import { Bot, Plus, RefreshCw } from "lucide-react";
import { ContextFilter } from "../../contexts/ContextFilter";
import { ContextFailureNotes } from "../../contexts/ContextFailureNotes";
import { mergeContextRows, readAcrossContexts, warnContextFailures, type AcrossContexts } from "../../contexts/fan-out";
import { inventoryKey } from "../../contexts/inventory";
import { useContextInventory } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import type { ContextId } from "../../contexts/types";
import { failWith, ok, type Result } from "../../bridge/result";
import { friendlyError } from "../../services/foreman/report";
import { sequenceListWithShadows } from "../../services/sequence/client";
import { draftFiles } from "../../services/sequence/drafts-fs";
import type { SequenceSpec } from "../../services/sequence/records";
import { Button } from "../../ui/Button";
import { ListDetail, placeholderLine } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { AuthorWithAgentPanel } from "./authoring/AuthorWithAgentPanel";
import { createDraftStore, DRAFT_MAX_AGE_MS } from "./authoring/draft-store";
import { builtinNames, compareCatalogRows, scopeRowKey, specRowKey } from "./model";
import { NewSequenceForm } from "./NewSequenceForm";
import type { ScopeChoice } from "./ScopeSelect";
import { SequenceCatalogTable } from "./SequenceCatalogTable";
import { SpecEditorPanel, type MutationReport } from "./SpecEditorPanel";
import { useRead } from "../../utils/reads";

const draftStore = createDraftStore(draftFiles);

/** One context's answer. */
interface ContextCatalog {
  specs: SequenceSpec[];
  shadowedBuiltins: Set<string>;
}

interface Catalog {
  specs: SequenceSpec[];
  shadowedBuiltins: Set<string>;
  contextOf: Map<string, ContextId>;
  /** Each context's answer: a context that fails keeps its last one, so a sequence open under it stays open. */
  across: AcrossContexts<ContextCatalog>;
}

export function SequenceDesignView() {
  const inventory = useContextInventory();
  const projects = useContextProjects();
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [authoring, setAuthoring] = useState(false);
  const [authorPresses, setAuthorPresses] = useState(0);
  const [ratio, setRatio] = useSplitRatio("board:sequence-design-split-ratio", 0.5, 0.25);

  useEffect(() => {
    void draftStore.reapStaleDrafts(DRAFT_MAX_AGE_MS);
  }, []);

  // Read when the contexts have loaded, whenever the inventory changes, on
  // "Refresh" and after every mutation; one read at a time, so the newest
  // ask's answer lands last.
  // Another inventory reads again and keeps the shown list until its answer lands.
  const {
    state: list,
    value: catalog,
    ask: load,
    askedReading: loading,
    previousQuery,
    slow,
  } = useRead(
    async ({ previous }): Promise<Result<Catalog>> => {
      const read = await readAcrossContexts(
        inventory.inventory,
        (contextId) => sequenceListWithShadows({ allProjects: true, includeSystem: true, ...(contextId !== null ? { context: contextId } : {}) }),
        inventory.nameOf,
        previous?.across.answers,
      );
      if (!read.ok) return failWith(friendlyError(read.error.message));
      warnContextFailures("sequence list", read.value, inventory.nameOf);
      const merged = mergeContextRows(
        read.value.answers.map((a) => ({ target: a.target, value: a.value.specs })),
        specRowKey,
        compareCatalogRows,
      );
      const shadowedBuiltins = new Set(read.value.answers.flatMap((a) => [...a.value.shadowedBuiltins]));
      return ok({ specs: merged.rows, shadowedBuiltins, contextOf: merged.contextOf, across: read.value });
    },
    { key: ["sequences", inventoryKey(inventory)], onKeyChange: "keep", enabled: inventory.loaded, onValue: (value) => (landed.current = value) },
  );
  const landed = useRef<Catalog | null>(null);

  const builtins = useMemo(() => (catalog ? builtinNames(catalog.specs, catalog.shadowedBuiltins) : new Set<string>()), [catalog]);
  const specs = catalog?.specs ?? [];
  const selected = specs.find((s) => specRowKey(s) === selectedKey) ?? null;
  const choice: ScopeChoice = { projects: projects.projects, nameById: projects.nameById, contextOfProject: projects.contextOfProject };

  // The form or panel that changed something stays busy until the catalogue it asked for lands.
  const afterMutation = async (report: MutationReport) => {
    const before = landed.current;
    await load();
    setCreating(false);
    setAuthoring(false);
    if (report.select === null) setSelectedKey(null);
    // A failed reload leaves the selection as it is.
    const after = landed.current;
    if (report.select === null || after === null || after === before) return;
    const key = scopeRowKey(report.select);
    setSelectedKey(after.specs.some((s) => specRowKey(s) === key) ? key : null);
  };

  const select = (key: string) => {
    setCreating(false);
    setAuthoring(false);
    setSelectedKey(key);
  };

  // The panel (by its key) whose editor holds text not saved.
  const [unsavedIn, setUnsavedIn] = useState<string | null>(null);
  const unsavedReport = (key: string) => (unsaved: boolean) => setUnsavedIn((was) => (unsaved ? key : was === key ? null : was));

  let right = null;
  let rightKey = "";
  if (creating) {
    right = <NewSequenceForm choice={choice} builtinNames={builtins} onClose={() => setCreating(false)} onCreated={afterMutation} />;
    rightKey = "creating";
  } else if (authoring) {
    right = (
      <AuthorWithAgentPanel
        choice={choice}
        builtinNames={builtins}
        store={draftStore}
        onClose={() => setAuthoring(false)}
        onMutated={afterMutation}
        retry={authorPresses}
        onUnsavedChange={unsavedReport("authoring")}
      />
    );
    rightKey = "authoring";
  } else if (selected !== null && selectedKey !== null) {
    right = (
      <SpecEditorPanel
        key={selectedKey}
        spec={selected}
        contextId={catalog?.contextOf.get(selectedKey) ?? null}
        builtinNames={builtins}
        store={draftStore}
        onClose={() => setSelectedKey(null)}
        onMutated={afterMutation}
        onUnsavedChange={unsavedReport(`row:${selectedKey}`)}
      />
    );
    rightKey = `row:${selectedKey}`;
  }

  return (
    <ListDetail
      testId="sequence-design-view"
      title="Sequence Design"
      titleExtra={<ContextFilter />}
      actions={
        <>
          <Button
            size="sm"
            icon={RefreshCw}
            busy={loading}
            onClick={() => {
              void projects.refresh();
              void load();
            }}
          >
            Refresh
          </Button>
          <Button
            size="sm"
            icon={Bot}
            onClick={() => {
              setSelectedKey(null);
              setCreating(false);
              setAuthoring(true);
              setAuthorPresses((n) => n + 1);
            }}
          >
            Author with agent
          </Button>
          <Button
            size="sm"
            variant="accent"
            icon={Plus}
            onClick={() => {
              setSelectedKey(null);
              setAuthoring(false);
              setCreating(true);
            }}
          >
            New sequence
          </Button>
        </>
      }
      read={list}
      slow={slow}
      filters={<ContextFailureNotes read={catalog?.across ?? null} nameOf={inventory.nameOf} />}
      placeholder={previousQuery}
      placeholderText={placeholderLine("sequences", [["contexts", inventory.inventory.map((entry) => inventory.nameOf(entry.store)).join(", ")]])}
      loading={<p className="p-3 text-text-muted">Loading sequences…</p>}
      failureText={(message) => `sequence list failed, ${message}`}
      refreshText={(message) => `Refreshing the sequences failed, showing the last list: ${message}`}
      onRetry={() => void load()}
      detail={right}
      detailKey={rightKey || undefined}
      detailDirty={unsavedIn === rightKey ? true : undefined}
      onCloseDetail={() => {
        if (creating) setCreating(false);
        else if (authoring) setAuthoring(false);
        else setSelectedKey(null);
      }}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(value) =>
        value.specs.length === 0 ? (
          <div className="p-3">
            <p className="text-text">No sequences registered.</p>
            <p className="text-text-muted">Use “New sequence” to write one.</p>
          </div>
        ) : (
          <SequenceCatalogTable
            specs={value.specs}
            shadowed={value.shadowedBuiltins}
            contextOf={value.contextOf}
            multiContext={inventory.fanned}
            contextNameOf={inventory.nameOf}
            selectedKey={selectedKey}
            onSelect={select}
          />
        )
      }
    </ListDetail>
  );
}
