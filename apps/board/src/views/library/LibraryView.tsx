import { useState } from "react";
import { ok, type Result } from "../../bridge/result";
import { Plus, RefreshCw } from "lucide-react";
import { ActiveContextLabel } from "../../contexts/ActiveContextLabel";
import { ContextFilter } from "../../contexts/ContextFilter";
import { ContextFailureNotes } from "../../contexts/ContextFailureNotes";
import { readAcrossContexts, warnContextFailures, type AcrossContexts } from "../../contexts/fan-out";
import { inventoryKey } from "../../contexts/inventory";
import { useContextInventory, useContextSelection, useOnContextChange } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import type { ContextId } from "../../contexts/types";
import { listLibrary, searchLibrary, SEARCH_MODES, type LibraryDocument, type SearchMode } from "../../services/library/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { Input } from "../../ui/Input";
import { ListDetail } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { unreadableText, type EntryPage } from "../../utils/entries";
import { useDebouncedValue } from "../../utils/debounce";
import { LibraryDetailPanel } from "./LibraryDetailPanel";
import { LibraryDocumentForm } from "./LibraryDocumentForm";
import { LibraryList } from "./LibraryList";
import { capitalised, listFailureText, mergeLibraryAnswers, searchDebounceMs, splitRatioKey, type LibraryRow, type MergedLibrary } from "./model";
import { useRead } from "../../utils/reads";

type FormState = { kind: "none" } | { kind: "create" } | { kind: "edit"; doc: LibraryDocument; contextId: ContextId };
interface OpenDocument {
  id: string;
  contextId: ContextId;
  title: string;
}

export function LibraryView() {
  const inventory = useContextInventory();
  const { selectedContextId } = useContextSelection();
  // Read here, not in the list, so opening a pane does not read the projects again.
  const { slugById, refresh: refreshProjects } = useContextProjects();
  const [text, setText] = useState("");
  const [mode, setMode] = useState<SearchMode>("hybrid");
  const [open, setOpen] = useState<OpenDocument | null>(null);
  const [form, setForm] = useState<FormState>({ kind: "none" });
  const [ratio, setRatio] = useSplitRatio(splitRatioKey, 0.45, 0.25);
  const query = useDebouncedValue(text, searchDebounceMs).trim();
  const searching = query !== "";

  // A new text, mode or inventory starts over; Refresh and the reloads after a save read again in the background.
  const list = useRead(
    async ({ previous }): Promise<Result<MergedLibrary & { across: AcrossContexts<EntryPage<LibraryRow>> }>> => {
      const read = await readAcrossContexts(
        inventory.inventory,
        (contextId) => {
          const options = contextId === null ? undefined : { contextId };
          return searching ? searchLibrary({ query, mode }, options) : listLibrary(options);
        },
        inventory.nameOf,
        previous?.across.answers,
      );
      if (!read.ok) return read;
      return ok({ ...mergeLibraryAnswers(read.value.answers, searching, inventory.inventory.length), across: read.value });
    },
    {
      key: JSON.stringify([query, mode, inventoryKey(inventory)]),
      enabled: inventory.loaded,
      onValue: (value) => warnContextFailures(searching ? "library search" : "library list", value.across, inventory.nameOf),
    },
  );

  useOnContextChange(() => {
    setOpen(null);
    setForm((f) => (f.kind === "edit" ? { kind: "none" } : f));
  });

  const reloadList = () => void list.refresh();
  // After a save or a removal: busy until the list lands, then closed.
  const closeAll = async () => {
    await list.refresh();
    setForm({ kind: "none" });
    setOpen(null);
  };

  let right = null;
  if (form.kind !== "none")
    right = (
      <LibraryDocumentForm
        key={form.kind === "edit" ? `edit-${form.doc.id}` : "create"}
        editing={form.kind === "edit" ? { doc: form.doc, contextId: form.contextId } : null}
        selectedContextId={selectedContextId}
        onClose={() => setForm({ kind: "none" })}
        onSaved={closeAll}
      />
    );
  else if (open)
    right = (
      <LibraryDetailPanel
        key={JSON.stringify([open.contextId, open.id])}
        documentId={open.id}
        contextId={open.contextId}
        initialTitle={open.title}
        onClose={() => setOpen(null)}
        onEdit={(doc) => setForm({ kind: "edit", doc, contextId: open.contextId })}
        onRemoved={async () => {
          await list.refresh();
          setOpen(null);
        }}
      />
    );

  const closeOpen = () => {
    if (form.kind !== "none") setForm({ kind: "none" });
    else setOpen(null);
  };

  return (
    <ListDetail
      testId="library-view"
      title="Library"
      titleExtra={<ActiveContextLabel />}
      actions={
        <>
          <ContextFilter />
          <div role="group" aria-label="Search mode" className="flex items-center gap-1">
            {SEARCH_MODES.map((m) => (
              <button
                key={m}
                type="button"
                aria-pressed={mode === m}
                onClick={() => setMode(m)}
                className={cx("rounded border px-2 py-0.5", mode === m ? "border-accent text-text" : "border-border text-text-muted")}
              >
                {capitalised(m)}
              </button>
            ))}
          </div>
          <Button
            icon={RefreshCw}
            onClick={() => {
              void refreshProjects();
              reloadList();
            }}
          >
            Refresh
          </Button>
          <Button
            variant="accent"
            icon={Plus}
            onClick={() => {
              setOpen(null);
              setForm({ kind: "create" });
            }}
          >
            New document
          </Button>
        </>
      }
      filters={
        <>
          <Input
            type="search"
            aria-label="Search documents"
            className="w-full px-2 py-1"
            placeholder="Search documents…"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <ContextFailureNotes read={list.value?.across ?? null} nameOf={inventory.nameOf} />
        </>
      }
      read={list.state}
      slow={list.slow}
      loading={<p className="text-text-muted">Loading documents…</p>}
      failureText={(message) => listFailureText(searching, message)}
      onRetry={reloadList}
      unreadable={(library) => unreadableText(library.unreadable, "document", "documents")}
      detail={right}
      detailKey={form.kind !== "none" ? `form-${form.kind}` : open ? JSON.stringify([open.contextId, open.id]) : undefined}
      onCloseDetail={closeOpen}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(library) => (
        <LibraryList
          library={library}
          searching={searching}
          selectedId={open?.id ?? null}
          projectSlugs={slugById}
          onSelect={(row, contextId) => setOpen({ id: row.id, contextId, title: row.title })}
        />
      )}
    </ListDetail>
  );
}
