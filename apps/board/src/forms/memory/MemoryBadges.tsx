import { Badge } from "../../ui/Badge";

export function MemoryStatusBadge({ status }: { status: string }) {
  return <Badge tone={status === "approved" ? "green" : status === "pending" ? "yellow" : "red"}>{status}</Badge>;
}

export function StaleBadge({ stale }: { stale: { reason: string } | null }) {
  if (!stale) return null;
  return <Badge title={stale.reason} tone="yellow">stale</Badge>;
}
