// The memory and document panels the brain opens. The full panels (with their
// actions) belong to the memory and library views; until they are in the tree
// these show the record read-only.
import { useEffect, useState } from "react";
import { X } from "lucide-react";
import type { ContextId } from "../../contexts/types";
import { libraryGet, type LibraryDocument, type MemoryRecord } from "../../services/brain/knowledge-reads";
import { Badge, ScopeBadge } from "../../ui/Badge";
import { SkeletonText } from "../../ui/Skeleton";

export { memoryGet } from "../../services/brain/knowledge-reads";
export type { MemoryRecord } from "../../services/brain/knowledge-reads";

/** Apps whose records the opened panels can change; the read-only badge names them. */
export const panelWrites: readonly string[] = [];

function PanelFrame({ heading, onClose, children }: { heading: React.ReactNode; onClose: () => void; children: React.ReactNode }) {
  return (
    <section className="flex h-full flex-col rounded border border-border bg-surface text-xs">
      <header className="flex items-center gap-2 border-b border-border px-3 py-2">
        {heading}
        <button type="button" aria-label="Close detail" onClick={onClose} className="ml-auto text-text-muted hover:text-text">
          <X size={14} aria-hidden />
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-3">{children}</div>
    </section>
  );
}

export interface MemoryDetailProps {
  memory: MemoryRecord;
  projectNameById: ReadonlyMap<string, string>;
  contextId: ContextId;
  reviewing: boolean;
  onActed: () => void;
  onClose: () => void;
}

export function MemoryDetail({ memory, onClose }: MemoryDetailProps) {
  const tags = Array.isArray(memory.tags) ? memory.tags.map(String) : [];
  return (
    <PanelFrame
      onClose={onClose}
      heading={
        <>
          <span className="text-text-dim">memory</span>
          {typeof memory.scope === "string" && <ScopeBadge scope={memory.scope} />}
          {typeof memory.status === "string" && <Badge tone="muted">{memory.status}</Badge>}
        </>
      }
    >
      <p className="mb-2 text-text-dim">Tags: {tags.length > 0 ? tags.join(", ") : "—"}</p>
      <pre className="whitespace-pre-wrap break-words font-sans text-text">{memory.content}</pre>
    </PanelFrame>
  );
}

export interface LibraryDetailProps {
  id: string;
  contextId: ContextId;
  initialTitle: string;
  onClose: () => void;
}

type DocState = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; doc: LibraryDocument };

export function LibraryDetail({ id, contextId, initialTitle, onClose }: LibraryDetailProps) {
  const [state, setState] = useState<DocState>({ kind: "loading" });
  useEffect(() => {
    let current = true;
    void libraryGet(id, contextId === null ? undefined : { contextId }).then((answer) => {
      if (current) setState(answer.ok ? { kind: "ready", doc: answer.value } : { kind: "error", message: answer.error.message });
    });
    return () => {
      current = false;
    };
  }, [id, contextId]);
  const title = state.kind === "ready" && typeof state.doc.title === "string" ? state.doc.title : initialTitle;
  return (
    <PanelFrame onClose={onClose} heading={<strong className="truncate text-text">{title}</strong>}>
      {state.kind === "loading" && <SkeletonText lines={5} />}
      {state.kind === "error" && <p className="text-red">library get failed, {state.message}</p>}
      {state.kind === "ready" && (
        <pre className="whitespace-pre-wrap break-words font-sans text-text">{typeof state.doc.body === "string" ? state.doc.body : ""}</pre>
      )}
    </PanelFrame>
  );
}
