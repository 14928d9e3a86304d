import { lazy, Suspense } from "react";
import { Download, FolderOpen, Pencil, Trash2 } from "lucide-react";
import {
  exportLibraryDocument,
  exportLibraryText,
  getLibraryDocument,
  removeLibraryDocument,
  type LibraryDocument,
} from "../../services/library/client";
import { revealReportedPath } from "../../services/library/reveal";
import { ScopeBadge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { DetailHeader } from "../../ui/DetailHeader";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { CopyButton } from "../../ui/CopyButton";
import { errorText } from "../../ui/error-text";
import { toastError, toastSuccess } from "../../ui/toast-store";
import type { Result } from "../../bridge/result";
import { useAction } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { SHOWN_TEXT_CHARS, textSize } from "../../utils/input-limits";
import { useRead } from "../../utils/reads";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { CategoryBadge, FormatBadge } from "./LibraryBadges";

// The renderer (Markdown and HTML) loads with the first document shown, not with the list.
const LibraryDocumentBody = lazy(async () => ({ default: (await import("./LibraryDocumentBody")).LibraryDocumentBody }));

export interface LibraryDetailPanelProps {
  documentId: string;
  contextId: string | null;
  initialTitle: string;
  onEdit?: (doc: LibraryDocument) => void;
  /** After a removal: the panel stays busy until what it gives (the read it asks for) settles. */
  onRemoved?: () => unknown;
  onClose: () => void;
}

async function reveal(path: string): Promise<void> {
  try {
    await revealReportedPath(path);
  } catch (error) {
    toastError(`could not reveal ${path}: ${errorText(error)}`);
  }
}

export function LibraryDetailPanel({ documentId, contextId, initialTitle, onEdit, onRemoved, onClose }: LibraryDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const options = contextId === null ? undefined : { contextId };
  const key = JSON.stringify([documentId, contextId]);
  const read = useRead(() => getLibraryDocument(documentId, options), { key });
  const exported = useRead(
    async () => {
      const answer = await exportLibraryText(documentId, options);
      if (!answer.ok) console.error("[board] library export failed", answer.error);
      return answer;
    },
    { key },
  );
  const markdown = exported.value;

  const editable = onEdit !== undefined && onRemoved !== undefined;
  const doc = read.value;

  // Save a copy or remove it, one at a time.
  const action = useAction(
    (verb: "save" | "remove"): Promise<Result<unknown>> =>
      verb === "save" ? exportLibraryDocument({ id: doc!.id, title: doc!.title }, undefined, options) : removeLibraryDocument(doc!.id, options),
    {
      onSuccess: async (answer, verb) => {
        if (verb === "remove") {
          toastSuccess("Document removed");
          return onRemoved?.();
        }
        toastSuccess(`Saved to ${answer as string}`);
        await reveal(answer as string);
      },
      onFailure: toastError,
    },
  );
  const busy = action.busy;
  const save = () => doc && void action.run("save");
  const remove = () => doc && void action.run("remove");

  return (
    <section aria-label="Library document" className="flex h-full flex-col rounded border border-border bg-surface font-sans">
      <DetailHeader
        className="border-b border-border px-3 py-2"
        leading={
          doc && (
            <>
              <ScopeBadge scope={doc.scope} />
              <CategoryBadge category={doc.category} />
              <FormatBadge format={doc.format} />
            </>
          )
        }
        title={doc ? doc.title : initialTitle}
        closeLabel="Close document"
        onClose={onClose}
      />
      <div className="min-h-0 flex-1 overflow-auto p-3">
        {read.state.kind === "loading" && <p className="text-text-muted">Loading document…</p>}
        {read.state.kind === "failed" && <ReadFailed onRetry={() => void read.refresh()}>{`library get failed, ${read.state.message}`}</ReadFailed>}
        <RefreshNote error={read.state.kind === "ready" ? read.state.refreshError : null} slow={read.slow}>
          {read.state.kind === "ready" && `library get failed, showing the last good read: ${read.state.refreshError}`}
        </RefreshNote>
        {doc && (
          <>
            <dl className="mb-3 grid grid-cols-[max-content_1fr] gap-x-3 gap-y-1">
              <dt className="text-text-muted">Updated</dt>
              <dd>{formatTimestamp(doc.updatedAt)}</dd>
              {doc.sourcePath ? (
                <>
                  <dt className="text-text-muted">Source</dt>
                  <dd className="flex min-w-0 items-center gap-2">
                    <span className="truncate font-mono">{doc.sourcePath}</span>
                    <Button size="sm" icon={FolderOpen} title="Reveal in Finder" aria-label="Reveal in Finder" onClick={() => void reveal(doc.sourcePath as string)}>
                      Finder
                    </Button>
                  </dd>
                </>
              ) : null}
              {doc.tags.length > 0 && (
                <>
                  <dt className="text-text-muted">Tags</dt>
                  <dd>{doc.tags.join(", ")}</dd>
                </>
              )}
            </dl>
            {doc.body.length > SHOWN_TEXT_CHARS ? (
              <p data-testid="file-not-shown" className="text-text-muted">
                This document is {textSize(doc.body.length)}; documents over {textSize(SHOWN_TEXT_CHARS)} are not shown.
              </p>
            ) : (
              <Suspense fallback={<p className="text-text-muted">Loading renderer…</p>}>
                <LibraryDocumentBody body={doc.body} format={doc.format} />
              </Suspense>
            )}
          </>
        )}
      </div>
      {doc && (
        <footer className="flex items-center gap-2 border-t border-border px-3 py-2">
          {markdown !== null && <CopyButton text={markdown} label="document markdown" />}
          <Button size="sm" icon={Download} busy={action.runningWith("save")} disabled={busy} onClick={save}>
            Save
          </Button>
          {editable && (
            <div className="ml-auto flex items-center gap-2">
              <Button size="sm" icon={Pencil} disabled={busy} onClick={() => onEdit(doc)}>
                Edit
              </Button>
              <ConfirmButton label="Remove" icon={Trash2} busy={action.runningWith("remove")} disabled={busy} onConfirm={remove} />
            </div>
          )}
        </footer>
      )}
    </section>
  );
}
