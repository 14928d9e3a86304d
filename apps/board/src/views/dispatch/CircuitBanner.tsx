import type { DispatchHealth } from "../../daemons/dispatch-types";
import { Button } from "../../ui/Button";
import { circuitReopenText } from "./model";

export function CircuitBanner({ circuit, clearing, onClear }: { circuit: NonNullable<DispatchHealth["circuit"]>; clearing: boolean; onClear: () => void }) {
  return (
    <div role="status" className="flex items-start gap-3 rounded border border-red bg-red-light px-3 py-2 font-sans">
      <div className="flex-1">
        <p className="font-bold text-red">Queue parked, provider circuit open</p>
        <p className="text-text-muted">
          Every queued job is deferred until {circuitReopenText(circuit)}. The daemon is healthy; it is refusing to claim while the provider
          looks degraded.
        </p>
      </div>
      <Button variant="accent" size="sm" disabled={clearing} onClick={onClear}>
        {clearing ? "Clearing…" : "Clear circuit"}
      </Button>
    </div>
  );
}
