import { RotateCw, X } from "lucide-react";
import { serviceState, type ForemanService } from "../../services/foreman/report";
import { Button } from "../../ui/Button";
import { DetailRow } from "../../ui/DetailRow";

import { useClockFormat } from "../../utils/clock-format";
import { ServiceDot } from "./ServicesTable";

const stateText: Record<ReturnType<typeof serviceState>, string> = {
  green: "text-green",
  starting: "text-yellow",
  red: "text-red",
  unavailable: "text-text-dim",
};

export interface ServiceDetailPanelProps {
  name: string;
  service: ForemanService;
  restarting: boolean;
  disabled: boolean;
  onRestart: () => void;
  onClose: () => void;
}

export function ServiceDetailPanel({ name, service, restarting, disabled, onRestart, onClose }: ServiceDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const state = serviceState(service);
  return (
    <section data-testid="foreman-service-detail" aria-label={`${name} detail`} className="flex h-full flex-col gap-3 overflow-auto rounded border border-border bg-surface p-3">
      <div className="flex items-center gap-2">
        <ServiceDot service={service} />
        <h2 className="min-w-0 flex-1 truncate font-bold text-text">{name}</h2>
        <Button size="xs" icon={X} aria-label="Close service detail" title="Close service detail" onClick={onClose} />
      </div>
      <div className="flex flex-col gap-1">
        <DetailRow label="status">
          <span className={stateText[state]}>{state}</span>
        </DetailRow>
        <DetailRow label="detail">{service.detail}</DetailRow>
        <DetailRow label="launched">
          <span title={service.startedAt}>{service.startedAt ? formatTimestamp(service.startedAt) : "—"}</span>
        </DetailRow>
      </div>
      <div>
        <Button size="xs" icon={RotateCw} busy={restarting} disabled={disabled} aria-label={`Restart ${name}`} onClick={onRestart}>
          restart
        </Button>
      </div>
    </section>
  );
}
