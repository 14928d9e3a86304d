import { useEffect, useRef, useState } from "react";
import { Plus, RefreshCw } from "lucide-react";
import { ActiveContextLabel } from "../../contexts/ActiveContextLabel";
import { ContextFilter } from "../../contexts/ContextFilter";
import { readAcrossContexts, warnContextFailures } from "../../contexts/fan-out";
import { useContextInventory, useContextSelection, useOnContextChange } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import type { ContextId } from "../../contexts/types";
import { listLibrary, searchLibrary, SEARCH_MODES, type LibraryDocument, type SearchMode } from "../../services/library/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { Input } from "../../ui/Input";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { useDebouncedValue } from "../../utils/debounce";
import { LibraryDetailPanel } from "./LibraryDetailPanel";
import { LibraryDocumentForm } from "./LibraryDocumentForm";
import { LibraryList, type LibraryListState } from "./LibraryList";
import { capitalised, listFailureText, mergeLibraryAnswers, searchDebounceMs, splitRatioKey } from "./model";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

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
  const { slugById } = useContextProjects();
  const [text, setText] = useState("");
  const [mode, setMode] = useState<SearchMode>("hybrid");
  const [reload, setReload] = useState(0);
  const [list, setList] = useState<LibraryListState>({ kind: "loading" });
  const [open, setOpen] = useState<OpenDocument | null>(null);
  const [form, setForm] = useState<FormState>({ kind: "none" });
  const [ratio, setRatio] = useSplitRatio(splitRatioKey, 0.45, 0.25);
  const query = useDebouncedValue(text, searchDebounceMs).trim();
  const latest = useRef(0);

  useEffect(() => {
    if (!inventory.loaded) return;
    const ticket = ++latest.current;
    const searching = query !== "";
    setList({ kind: "loading" });
    void readAcrossContexts(
      inventory.inventory,
      (contextId) => {
        const options = contextId === null ? undefined : { contextId };
        return searching ? searchLibrary({ query, mode }, options) : listLibrary(options);
      },
      inventory.nameOf,
    ).then((read) => {
      if (ticket !== latest.current) return;
      if (!read.ok) return setList({ kind: "error", message: listFailureText(searching, read.error.message) });
      warnContextFailures(read.value.failures, inventory.nameOf);
      setList({ kind: "ready", merged: mergeLibraryAnswers(read.value.answers, searching) });
    });
  }, [query, mode, reload, inventory]);

  useEffect(
    () => () => {
      latest.current++;
    },
    [],
  );

  useOnContextChange(() => {
    setOpen(null);
    setForm((f) => (f.kind === "edit" ? { kind: "none" } : f));
  });

  const reloadList = () => setReload((n) => n + 1);
  const closeAll = () => {
    setForm({ kind: "none" });
    setOpen(null);
    reloadList();
  };

  const listPane = (
    <LibraryList
      state={list}
      searching={query !== ""}
      selectedId={open?.id ?? null}
      projectSlugs={slugById}
      onSelect={(row, contextId) => setOpen({ id: row.id, contextId, title: row.title })}
    />
  );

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
        key={`${open.contextId ?? ""}:${open.id}`}
        documentId={open.id}
        contextId={open.contextId}
        initialTitle={open.title}
        onClose={() => setOpen(null)}
        onEdit={(doc) => setForm({ kind: "edit", doc, contextId: open.contextId })}
        onRemoved={() => {
          setOpen(null);
          reloadList();
        }}
      />
    );

  return (
    <div data-testid="library-view" className={pageClass}>
      <PageHeader>
        <PageTitle>Library</PageTitle>
        <ActiveContextLabel />
        <div className="ml-auto flex flex-wrap items-center gap-2 font-sans">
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
          <Button icon={RefreshCw} onClick={reloadList}>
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
        </div>
      </PageHeader>
      <Input
        type="search"
        aria-label="Search documents"
        className="w-full px-2 py-1"
        placeholder="Search documents…"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="min-h-0 flex-1">
        {right ? (
          <SplitPane ratio={ratio} onRatioChange={setRatio} minRatio={0.25} left={listPane} right={right} />
        ) : (
          listPane
        )}
      </div>
    </div>
  );
}
