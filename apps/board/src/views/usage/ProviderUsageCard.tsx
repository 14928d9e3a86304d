import {
  evaluateAdmission,
  extraUsageLine,
  meterPace,
  meterPercent,
  meterTone,
  pollHealth,
  toneClass,
  type UsageMeter,
  type UsagePolicy,
  type UsageSnapshot,
  unreadableMetersText,
} from "../../services/usage/meters";
import { UnreadableNote } from "../../ui/ReadNotes";
import { Badge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { useClockFormat } from "../../utils/clock-format";
import { paceText, splitMeters, staleMetersText } from "./model";

export interface ProviderUsageCardProps {
  snapshot: UsageSnapshot;
  policy: UsagePolicy;
  threshold: number;
  warnPct: number;
}

function MeterRow({ meter, failing, controlling, warnPct }: { meter: UsageMeter; failing: boolean; controlling: boolean; warnPct: number }) {
  const { formatResetTimestamp } = useClockFormat();
  return (
    <li className="flex flex-wrap items-baseline gap-3 py-1">
      <span className="min-w-24 text-text">
        {meter.label}
        {controlling && (
          <Badge tone="yellow" className="ml-2">
            controlling meter
          </Badge>
        )}
      </span>
      <span className={cx("w-12 text-right font-mono tabular-nums", failing ? "text-text-muted" : toneClass(meterTone(meter, warnPct)))}>
        {meterPercent(meter)}%
      </span>
      <span className="text-text-muted">{paceText(failing, meterPace(meter))}</span>
      <span className="text-text-dim">{formatResetTimestamp(meter.resetsAt)}</span>
    </li>
  );
}

function MeterGroup({ title, children, empty }: { title: string; children: React.ReactNode; empty: boolean }) {
  return (
    <div className="flex flex-col">
      <h4 className="text-text-muted">{title}</h4>
      {empty ? <p className="text-text-dim">No meter reported.</p> : <ul>{children}</ul>}
    </div>
  );
}

export function ProviderUsageCard({ snapshot, policy, threshold, warnPct }: ProviderUsageCardProps) {
  const { formatTimestamp } = useClockFormat();
  const health = pollHealth(snapshot);
  const failing = health.kind === "failing";
  const admission = evaluateAdmission(snapshot, policy, threshold);
  const extra = extraUsageLine(snapshot);
  const { included, budget } = splitMeters(snapshot);
  const polled =
    snapshot.polledAt === null || snapshot.polledAt === undefined
      ? "never polled successfully"
      : failing
        ? `last good poll ${formatTimestamp(snapshot.polledAt)}`
        : `as of ${formatTimestamp(snapshot.polledAt)}`;
  const row = (meter: UsageMeter, i: number) => (
    <MeterRow key={`${i}:${meter.id}`} meter={meter} failing={failing} controlling={admission.meter === meter} warnPct={warnPct} />
  );
  return (
    <section className="flex flex-col gap-2 rounded border border-border p-3" aria-label={snapshot.provider}>
      <header className="flex items-baseline justify-between gap-3">
        <h3 className="text-base font-semibold">{snapshot.provider}</h3>
        <span className="text-text-muted">
          {polled}
          {failing && ` · last attempt ${formatTimestamp(snapshot.attemptedAt ?? null)}`}
        </span>
      </header>
      {health.kind === "failing" && health.error && (
        <div className="rounded border border-red bg-red-light p-2 text-red">
          Last attempt failed: {health.error.line}
          {health.error.full !== health.error.line && (
            <details>
              <summary>Full error</summary>
              <pre className="whitespace-pre-wrap">{health.error.full}</pre>
            </details>
          )}
        </div>
      )}
      {health.kind === "failing" && snapshot.meters.length > 0 && <p className="text-text-muted">{staleMetersText(health.age)}</p>}
      <UnreadableNote text={unreadableMetersText([snapshot])} />
      {extra &&
        (extra.stale ? (
          <p className="rounded border border-border p-2 text-text-muted">{extra.text}</p>
        ) : extra.live ? (
          <p className="text-yellow">{extra.text}</p>
        ) : (
          <p className="rounded bg-yellow-light p-2 text-yellow">{extra.text}</p>
        ))}
      <p>
        Dispatch status: <strong>{admission.state}</strong>. {admission.consequence}
      </p>
      {snapshot.meters.length === 0 ? (
        <p className="text-text-dim">No meters reported.</p>
      ) : (
        <div className="flex flex-col gap-2">
          <MeterGroup title="Included usage" empty={included.length === 0}>
            {included.map(row)}
          </MeterGroup>
          <MeterGroup title="Paid usage" empty={budget === null}>
            {budget && row(budget, 0)}
          </MeterGroup>
          {policy === "included" && <p className="text-text-dim">Paid usage is not used under included policy.</p>}
          {policy === "disabled" && <p className="text-text-dim">All usage meters are informational.</p>}
        </div>
      )}
    </section>
  );
}
