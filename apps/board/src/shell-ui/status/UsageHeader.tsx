import { useMemo } from "react";
import { headerMeterIds, selectChips } from "../../services/usage/chips";
import { unreadableMetersText } from "../../services/usage/meters";
import type { UsageStatusValue } from "../../services/usage/status";
import { HeaderSlot } from "../HeaderSlot";
import { UsageChips } from "./UsageChips";

/** The header's usage part: the chips, meters it could not read, "usage: unavailable", or nothing. */
export function UsageHeader({ usage }: { usage: Pick<UsageStatusValue, "status" | "config" | "warnPct" | "policy" | "threshold"> }) {
  const { status, config } = usage;
  // The same snapshots give the same chip objects, so the memoised chips skip their renders.
  const chips = useMemo(
    () =>
      status.kind === "ready"
        ? selectChips(
            status.snapshots,
            (s) => headerMeterIds(config, s.provider, s.meters),
            (provider) => Object.hasOwn(config.header, provider),
          )
        : [],
    [status, config],
  );
  const failed = status.kind === "error" ? status.message : status.kind === "ready" ? (status.refreshError ?? null) : null;
  // The last read failed: the header says so beside the kept chips.
  const unavailable =
    failed === null ? null : (
      <HeaderSlot>
        <span data-testid="usage-unavailable" className="text-text-dim" title={failed}>
          usage: unavailable
        </span>
      </HeaderSlot>
    );
  // Meters the report holds but the board could not read: said beside the ones it could.
  const unreadable = status.kind === "ready" ? unreadableMetersText(status.snapshots) : null;
  const unreadableSlot =
    unreadable === null ? null : (
      <HeaderSlot>
        <span data-testid="usage-unreadable" className="text-yellow" title="The usage report holds meters the board cannot read; they are left out.">
          usage: {unreadable}
        </span>
      </HeaderSlot>
    );
  return (
    <>
      {chips.length > 0 && <UsageChips chips={chips} warnPct={usage.warnPct} policy={usage.policy} threshold={usage.threshold} />}
      {unreadableSlot}
      {unavailable}
    </>
  );
}
