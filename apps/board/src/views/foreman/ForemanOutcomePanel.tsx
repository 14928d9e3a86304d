import type { ReactNode } from "react";
import { X } from "lucide-react";
import type { ForemanDownResult, ForemanUpResult } from "../../services/foreman/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { useClockFormat } from "../../utils/clock-format";
import { failedCount, outcomeHeading, queuedWaitingText, type ForemanOutcome } from "./model";

type Tone = "green" | "muted" | "red" | "amber";
const toneClass: Record<Tone, string> = { green: "text-green", muted: "text-text-muted", red: "text-red", amber: "text-yellow" };

type Entry = string | { name: string; note: string };

function OutcomeRow({ label, tone, entries }: { label: string; tone: Tone; entries: readonly Entry[] | undefined }) {
  if (!entries || entries.length === 0) return null;
  const plain = entries.filter((e): e is string => typeof e === "string");
  const noted = entries.filter((e): e is { name: string; note: string } => typeof e !== "string");
  return (
    <div className="flex gap-2">
      <span className="w-28 shrink-0 text-text-muted">{label}</span>
      <div className={cx("min-w-0 flex-1 wrap-anywhere", toneClass[tone])}>
        {plain.length > 0 && <div>{plain.join(", ")}</div>}
        {noted.map((e, i) => (
          <div key={`${e.name}-${i}`}>{`${e.name}, ${e.note}`}</div>
        ))}
      </div>
    </div>
  );
}

const withNote = <K extends string>(list: readonly ({ name: string } & Record<K, string>)[] | undefined, key: K): Entry[] | undefined =>
  list?.map((item) => ({ name: item.name, note: item[key] }));

function UpRows({ report }: { report: ForemanUpResult }) {
  return (
    <>
      <OutcomeRow label="started" tone="green" entries={report.started} />
      <OutcomeRow label="already green" tone="muted" entries={report.alreadyGreen} />
      <OutcomeRow label="adopted" tone="green" entries={report.adopted} />
      <OutcomeRow label="failed" tone="red" entries={withNote(report.failed, "detail")} />
      <OutcomeRow label="kept" tone="amber" entries={withNote(report.kept, "detail")} />
      <OutcomeRow label="skipped" tone="amber" entries={withNote(report.skipped, "reason")} />
      <OutcomeRow label="unavailable" tone="muted" entries={withNote(report.unavailable, "reason")} />
    </>
  );
}

function DownRows({ report }: { report: ForemanDownResult }) {
  return (
    <>
      <OutcomeRow label="stopped" tone="green" entries={report.stopped} />
      <OutcomeRow label="already down" tone="muted" entries={report.alreadyDown} />
      <OutcomeRow label="failed" tone="red" entries={withNote(report.failed, "detail")} />
    </>
  );
}

function Body({ outcome }: { outcome: Exclude<ForemanOutcome, { action: "error" }> }): ReactNode {
  const { formatTimestamp } = useClockFormat();
  switch (outcome.action) {
    case "queued": {
      const { intent, alreadyQueued } = outcome.report;
      return (
        <>
          <OutcomeRow label="service" tone="muted" entries={[intent.service]} />
          <OutcomeRow label="waiting on" tone="muted" entries={[queuedWaitingText(intent)]} />
          {alreadyQueued && (
            <OutcomeRow
              label="note"
              tone="muted"
              entries={[`already queued at ${formatTimestamp(intent.requestedAt)}; this click did not queue a second restart`]}
            />
          )}
        </>
      );
    }
    case "up":
      return <UpRows report={outcome.report} />;
    case "down":
      return <DownRows report={outcome.report} />;
    case "restart": {
      const unowned = outcome.report.unowned ?? [];
      const of = (kind: string) => unowned.filter((u) => u.outcome === kind);
      return (
        <>
          <OutcomeRow label="affected" tone="muted" entries={outcome.report.affected} />
          <OutcomeRow
            label="restarted"
            tone="green"
            entries={of("restarted").map((u) => ({ name: u.name, note: `via ${u.owner} (pid ${u.pid} → ${u.newPid ?? "?"})` }))}
          />
          <OutcomeRow label="not restarted" tone="red" entries={of("notRestarted").map((u) => ({ name: u.name, note: u.detail }))} />
          <OutcomeRow label="failed" tone="red" entries={of("failed").map((u) => ({ name: u.name, note: u.detail }))} />
          <OutcomeRow label="left alone" tone="muted" entries={of("leftAlone").map((u) => ({ name: u.name, note: u.detail }))} />
          <DownRows report={outcome.report.down} />
          <UpRows report={outcome.report.up} />
        </>
      );
    }
  }
}

export function ForemanOutcomePanel({ outcome, onDismiss }: { outcome: ForemanOutcome; onDismiss: () => void }) {
  const dismiss = <Button size="xs" icon={X} aria-label="Dismiss result" title="Dismiss result" onClick={onDismiss} />;
  if (outcome.action === "error")
    return (
      <div data-testid="foreman-outcome" data-outcome="error" role="alert" className="flex items-start gap-2 rounded border border-red bg-bg-red-light p-3 text-red">
        <span className="min-w-0 flex-1 wrap-anywhere">{`${outcome.label} failed, ${outcome.message}`}</span>
        {dismiss}
      </div>
    );
  const failed = failedCount(outcome) > 0;
  return (
    <div
      data-testid="foreman-outcome"
      data-outcome={failed ? "failed" : outcome.action}
      className={cx("flex flex-col gap-1 rounded border p-3", failed ? "border-red" : "border-border")}
    >
      <div className="flex items-center gap-2">
        <h2 className={cx("min-w-0 flex-1 font-bold", failed ? "text-red" : "text-text")}>{outcomeHeading(outcome)}</h2>
        {dismiss}
      </div>
      <Body outcome={outcome} />
    </div>
  );
}
