import { Badge } from "../../ui/Badge";

export function MemoryStatusBadge({ status }: { status: string }) {
  return <Badge tone={status === "approved" ? "green" : status === "pending" ? "yellow" : "red"}>{status}</Badge>;
}

export function StaleBadge({ stale }: { stale: { reason: string } | null }) {
  if (!stale) return null;
  return (
    <span title={stale.reason}>
      <Badge tone="yellow">stale</Badge>
    </span>
  );
}
