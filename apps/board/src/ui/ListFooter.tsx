import { Button } from "./Button";

/** "showing <shown>", or "showing <shown> of <total>" (+ " matching") once the total is known. */
export function listFooterText(shown: number, total: number | null, totalScope: "matching" | "all"): string {
  if (total === null) return `showing ${shown}`;
  return `showing ${shown} of ${total}${totalScope === "matching" ? " matching" : ""}`;
}

export interface ListFooterProps {
  shown: number;
  total: number | null;
  totalScope?: "matching" | "all";
  onLoadMore?: () => void;
  loading?: boolean;
}

export function ListFooter({ shown, total, totalScope = "matching", onLoadMore, loading = false }: ListFooterProps) {
  const canLoadMore = onLoadMore !== undefined && total !== null && shown < total;
  return (
    <div data-testid="list-footer" className="flex items-center gap-3 px-3 py-2 text-text-dim">
      <span>{listFooterText(shown, total, totalScope)}</span>
      {canLoadMore && (
        <Button size="xs" busy={loading} disabled={loading} onClick={onLoadMore}>
          Load more
        </Button>
      )}
    </div>
  );
}
