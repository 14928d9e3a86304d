// The memory and document panels the brain opens: the memory and library views' own panels.
import type { ContextId } from "../../contexts/types";
import { MemoryDetailPanel } from "../../forms/memory/MemoryDetailPanel";
import type { MemoryRecord } from "../../services/memory/report";
import { LibraryDetailPanel } from "../library/LibraryDetailPanel";

export { memoryGet } from "../../services/memory/client";
export type { MemoryRecord } from "../../services/memory/report";

export interface MemoryDetailProps {
  memory: MemoryRecord;
  projectNameById: ReadonlyMap<string, string>;
  contextId: ContextId;
  reviewing: boolean;
  onActed: () => void;
  onClose: () => void;
}

export const MemoryDetail = (props: MemoryDetailProps) => <MemoryDetailPanel {...props} />;

export interface LibraryDetailProps {
  id: string;
  contextId: ContextId;
  initialTitle: string;
  onClose: () => void;
}

export const LibraryDetail = ({ id, contextId, initialTitle, onClose }: LibraryDetailProps) => (
  <LibraryDetailPanel documentId={id} contextId={contextId} initialTitle={initialTitle} onRemoved={onClose} onClose={onClose} />
);
