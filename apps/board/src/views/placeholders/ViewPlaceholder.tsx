import { EmptyState } from "../../ui/EmptyState";

/** Stands in for a view whose module is not built yet. */
export function ViewPlaceholder({ label }: { label: string }) {
  return <EmptyState variant="warm" title={label} description="This view is not available in this build yet." />;
}
