import { installOf, schemaOf, serviceSummary, type ForemanStatus } from "../../services/foreman/report";
import { schemaPill, staleCodePill, supervisorStalePill, type StatusPill } from "../../services/foreman/pills";
import { cx } from "../../ui/cx";
import { HeaderSlot } from "../HeaderSlot";

function Pill({ pill, tone, testId }: { pill: StatusPill | null; tone: "yellow" | "red"; testId: string }) {
  if (!pill) return null;
  return (
    <HeaderSlot>
      <span data-testid={testId} title={pill.title} className={cx("whitespace-nowrap", tone === "red" ? "text-red" : "text-yellow")}>
        {pill.label}
      </span>
    </HeaderSlot>
  );
}

/** The supervisor, stale-code, install and schema pills of a ready report; nothing otherwise. */
export function ServicePills({ status, now = Date.now() }: { status: ForemanStatus; now?: number }) {
  if (status.kind !== "ready") return null;
  const { report } = status;
  const install = installOf(report);
  return (
    <>
      <Pill testId="pill-supervisor" tone="yellow" pill={supervisorStalePill(report.supervisor)} />
      <Pill testId="pill-stale-code" tone="yellow" pill={staleCodePill(serviceSummary(report).staleCode)} />
      <Pill
        testId="pill-install"
        tone="red"
        pill={install ? { label: "install not finished", title: `${install.detail} — run ${install.fix}` } : null}
      />
      <Pill testId="pill-schema" tone="yellow" pill={schemaPill(schemaOf(report), now)} />
    </>
  );
}
