import { useUsageStatus } from "../../services/usage/status";
import { EmptyState } from "../../ui/EmptyState";
import { useNavigation } from "../navigation";
import { admissionText } from "./model";
import { ProviderUsageCard } from "./ProviderUsageCard";
import { UsagePollButton } from "./UsagePollButton";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";
import { cx } from "../../ui/cx";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";

export function UsageView() {
  const { status, slow, policy, threshold, warnPct, refresh } = useUsageStatus();
  const { navigate } = useNavigation();
  return (
    <div className={cx(pageClass, "overflow-auto")}>
      <PageHeader layout="items-start justify-between gap-3">
        <div>
          <PageTitle>Usage</PageTitle>
          <p className="text-text-muted">
            How close each provider is to its rate limit. Meters colour by pace (usage against the straight line that would exhaust the
            window exactly at reset), not by raw percentage.
          </p>
        </div>
        <UsagePollButton />
      </PageHeader>
      <section className="rounded border border-border p-3" aria-label="Worker admission">
        <h2 className="font-semibold">Worker admission</h2>
        <p className="text-text-muted">{admissionText(policy, threshold)}</p>
        <button type="button" className="text-accent underline" onClick={() => navigate("settings")}>
          Manage admission policy
        </button>
      </section>
      {status.kind === "loading" && <p className="text-text-muted">Loading usage…</p>}
      {status.kind === "error" && <ReadFailed onRetry={() => void refresh()}>{status.message}</ReadFailed>}
      <RefreshNote error={status.kind === "ready" ? (status.refreshError ?? null) : null} slow={slow} />
      {status.kind === "ready" && status.snapshots.length === 0 && (
        <EmptyState
          title="No harnesses enabled"
          description="This screen follows the agent harnesses this host runs. Enable one in Settings → worker → Harnesses to see its gauges."
        />
      )}
      {status.kind === "ready" &&
        status.snapshots.map((snapshot) => (
          <ProviderUsageCard key={snapshot.provider} snapshot={snapshot} policy={policy} threshold={threshold} warnPct={warnPct} />
        ))}
    </div>
  );
}
