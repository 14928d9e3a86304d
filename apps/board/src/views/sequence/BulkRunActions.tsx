import type { SequenceRun } from "../../services/sequence/records";
import { Button } from "../../ui/Button";
import { archiveCheck, unarchiveCheck } from "./model";

export interface BulkRunActionsProps {
  selected: readonly string[];
  loaded: readonly SequenceRun[];
  pending: null | "archive" | "unarchive";
  onArchive: () => void;
  onUnarchive: () => void;
  onClear: () => void;
}

export function BulkRunActions({ selected, loaded, pending, onArchive, onUnarchive, onClear }: BulkRunActionsProps) {
  const archive = archiveCheck(selected, loaded);
  const unarchive = unarchiveCheck(selected, loaded);
  const n = selected.length;
  return (
    <section aria-label="Selected runs" className="flex flex-col gap-3 p-3">
      <h2 className="font-semibold">{n} selected</h2>
      <div className="flex flex-wrap gap-2">
        <Button busy={pending === "archive"} disabled={pending !== null || !archive.ready} onClick={onArchive}>
          Archive {n}
        </Button>
        <Button busy={pending === "unarchive"} disabled={pending !== null || !unarchive.ready} onClick={onUnarchive}>
          Unarchive {n}
        </Button>
        <Button variant="ghost" onClick={onClear}>
          Clear selection
        </Button>
      </div>
      {!archive.ready && <p className="text-text-muted">Can’t archive: {archive.reason}</p>}
      {!unarchive.ready && <p className="text-text-muted">Can’t unarchive: {unarchive.reason}</p>}
    </section>
  );
}
