import type { KeyboardEvent } from "react";
import { RotateCw } from "lucide-react";
import { serviceQueuedPill, serviceStalePill, serviceStartingPill } from "../../services/foreman/pills";
import {
  foremanSummaryText,
  pendingRestartsByService,
  serviceState,
  serviceSummary,
  type ForemanReport,
  type ForemanService,
  type LeaseState,
  type ServiceState,
} from "../../services/foreman/report";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Cell, DataTable, HeaderCell } from "../../ui/DataTable";
import { cx } from "../../ui/cx";
import { useClockFormat } from "../../utils/clock-format";
import { humaniseMsAgo } from "../../utils/format";
import { servicesHeadline } from "./model";

export const stateDot: Record<ServiceState, string> = {
  green: "bg-green",
  starting: "bg-yellow",
  red: "bg-red",
  unavailable: "bg-text-dim",
};

export function ServiceDot({ service }: { service: ForemanService | undefined }) {
  return <span aria-hidden className={cx("inline-block h-2 w-2 shrink-0 rounded-full", stateDot[serviceState(service)])} />;
}

export interface ServicesTableProps {
  report: ForemanReport;
  lease: LeaseState;
  selected: string | null;
  onSelect: (name: string) => void;
  disabled: boolean;
  actionId: string | null;
  onRestart: (name: string, force: boolean) => void;
}

export function ServicesTable({ report, lease, selected, onSelect, disabled, actionId, onRestart }: ServicesTableProps) {
  const { formatTimestamp } = useClockFormat();
  const pending = pendingRestartsByService(report);
  const supervisorRunning = report.supervisor?.running === true;
  const green = report.overall === "green";
  const headline = servicesHeadline(report, foremanSummaryText(serviceSummary(report), green, lease));

  const onRowKey = (event: KeyboardEvent, name: string) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(name);
    }
  };

  return (
    <div className="flex h-full min-h-0 flex-col overflow-auto rounded border border-border">
      <div className="sticky top-0 z-10 flex items-center gap-2 border-b border-border bg-surface px-3 py-2">
        <span aria-hidden className={cx("h-2 w-2 shrink-0 rounded-full", green ? "bg-green" : "bg-red")} />
        <span
          data-testid="foreman-headline"
          className="min-w-0 flex-1 truncate text-text"
          title={!green && lease.kind !== "settled" ? lease.title : undefined}
        >
          {headline.text}
        </span>
        <span className="shrink-0 text-text-muted tabular-nums">{headline.counts}</span>
      </div>
      <DataTable>
        <thead>
          <tr className="border-b border-border">
            <HeaderCell>Service</HeaderCell>
            <HeaderCell>Detail</HeaderCell>
            <HeaderCell>Launched</HeaderCell>
            <HeaderCell>
              <span className="sr-only">Actions</span>
            </HeaderCell>
          </tr>
        </thead>
        <tbody>
          {Object.entries(report.services).map(([name, service]) => {
            const queued = serviceQueuedPill(pending.get(name), supervisorRunning);
            const starting = serviceStartingPill(service);
            const stale = serviceStalePill(service.code, name);
            const restarting = actionId === `restart:${name}`;
            const isSelected = selected === name;
            return (
              <tr
                key={name}
                data-row-key={name}
                data-testid="foreman-service-row"
                data-service={name}
                data-state={serviceState(service)}
                tabIndex={0}
                aria-selected={isSelected}
                onClick={() => onSelect(name)}
                onKeyDown={(e) => onRowKey(e, name)}
                className={cx("cursor-pointer border-b border-border last:border-b-0", isSelected && "bg-bg-active")}
              >
                <Cell className="whitespace-nowrap">
                  <span className="flex items-center gap-2">
                    <ServiceDot service={service} />
                    <span className="font-bold text-text">{name}</span>
                    {service.available === false && <Badge title={service.detail} tone="muted">unavailable</Badge>}
                    {starting && <Badge title={starting.title} tone="yellow">{starting.label}</Badge>}
                    {stale && <Badge title={stale.title} tone="yellow">{stale.label}</Badge>}
                    {queued && <Badge title={queued.title} tone="blue">{queued.label}</Badge>}
                  </span>
                </Cell>
                <Cell className="max-w-0 w-full truncate" title={humaniseMsAgo(service.detail)}>
                  {humaniseMsAgo(service.detail)}
                </Cell>
                <Cell className="whitespace-nowrap" title={service.startedAt}>
                  {service.startedAt ? formatTimestamp(service.startedAt) : "—"}
                </Cell>
                <td className="px-3 py-1 text-right" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
                  {pending.has(name) ? (
                    <ConfirmButton
                      size="xs"
                      icon={RotateCw}
                      label="Restart now"
                      confirmLabel={`Restart ${name} now?`}
                      busy={restarting}
                      disabled={disabled}
                      onConfirm={() => onRestart(name, true)}
                    />
                  ) : (
                    <Button
                      size="xs"
                      icon={RotateCw}
                      busy={restarting}
                      disabled={disabled}
                      title={`Restart ${name}`}
                      aria-label={`Restart ${name}`}
                      onClick={() => onRestart(name, false)}
                    >
                      restart
                    </Button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </DataTable>
    </div>
  );
}
