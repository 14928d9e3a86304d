import { useCallback, useEffect, useRef, useState } from "react";
import { RefreshCw, X } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import { readPlatform, type Platform } from "../../cli/host";
import { quiescenceSummary, readQuiescence, type Quiescence } from "../../services/quiescence/client";
import {
  checkAppUpdate,
  downloadAndInstall,
  releaseUpdate,
  type AppUpdateOffer,
  type ApplyCallbacks,
  type ApplyFailure,
} from "../../services/updater/client";
import { boardVersion } from "../../telemetry/build-settings";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
import {
  downloadPageText,
  progressLine,
  updateButtonLabel,
  updateButtonState,
  updateFailureText,
  type UpdateAvailability,
  type UpdatePhase,
} from "./model";

export interface UpdaterOperations {
  check: () => Promise<Result<AppUpdateOffer | null>>;
  quiescence: () => Promise<Quiescence>;
  apply: (offer: AppUpdateOffer, callbacks: ApplyCallbacks) => Promise<Result<void, ApplyFailure>>;
  platform: () => Promise<Platform | null>;
  release: (offer: AppUpdateOffer) => Promise<void>;
}

const defaultOperations: UpdaterOperations = {
  check: () => checkAppUpdate(),
  quiescence: readQuiescence,
  apply: (offer, callbacks) => downloadAndInstall(offer, callbacks),
  platform: readPlatform,
  release: (offer) => releaseUpdate(offer),
};

export interface UpdaterDialogProps {
  onClose: () => void;
  operations?: Partial<UpdaterOperations>;
}

const mono = "font-mono";

export function UpdaterDialog({ onClose, operations }: UpdaterDialogProps) {
  const ops = useRef({ ...defaultOperations, ...operations }).current;
  const [availability, setAvailability] = useState<UpdateAvailability>({ kind: "checking" });
  const [phase, setPhase] = useState<UpdatePhase>({ kind: "idle" });
  const [quiescence, setQuiescence] = useState<Quiescence | null>(null);
  const alive = useRef(true);
  const offer = useRef<AppUpdateOffer | null>(null);
  const panel = useRef<HTMLDivElement>(null);

  const readInFlight = useCallback(async () => {
    setQuiescence(null);
    const answer = await ops.quiescence();
    if (alive.current) setQuiescence(answer);
  }, [ops]);

  useEffect(() => {
    alive.current = true;
    panel.current?.focus();
    void (async () => {
      const answer = await ops.platform();
      if (!alive.current) return;
      if (answer === "windows") {
        setAvailability({ kind: "manual" });
        return;
      }
      const checking = ops.check();
      void readInFlight();
      const result = await checking;
      if (!alive.current) {
        if (result.ok && result.value) void ops.release(result.value);
        return;
      }
      if (!result.ok) setAvailability({ kind: "failed", message: result.error.message });
      else if (result.value === null) setAvailability({ kind: "none", version: boardVersion });
      else {
        offer.current = result.value;
        const { version, currentVersion, notes } = result.value;
        setAvailability({ kind: "available", version, currentVersion, notes });
      }
    })();
    return () => {
      alive.current = false;
      if (offer.current) void ops.release(offer.current);
      offer.current = null;
    };
  }, [ops, readInFlight]);

  const button = updateButtonState(availability, quiescence, phase);
  const working = phase.kind === "downloading" || phase.kind === "installing";

  // One download and install at a time.
  const applying = useAction(async (kept: AppUpdateOffer) => {
    setPhase({ kind: "downloading", received: 0, total: null });
    const result = await ops.apply(kept, {
      onProgress: (received, total) => {
        if (alive.current) setPhase({ kind: "downloading", received, total });
      },
      onInstalling: () => {
        if (alive.current) setPhase({ kind: "installing" });
      },
    });
    if (alive.current && !result.ok) setPhase({ kind: "failed", stage: result.error.stage, message: result.error.message });
    return ok(undefined);
  });
  const apply = () => {
    const kept = offer.current;
    if (kept && button.enabled) void applying.run(kept);
  };

  const progress = progressLine(phase);
  const notes = availability.kind === "available" ? availability.notes.trim() : "";

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-bg/90">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Orlim updates"
        tabIndex={-1}
        className="relative flex w-full max-w-xl flex-col gap-3 rounded border border-border bg-surface p-5 text-sm text-text outline-none"
      >
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          disabled={working}
          className="absolute right-3 top-3 rounded p-1 text-text-muted hover:text-text disabled:opacity-40"
        >
          <X size={16} aria-hidden />
        </button>
        <h2 className="text-base font-semibold">{availability.kind === "available" ? "A new version of Orlim is ready" : "Updates"}</h2>
        <StatusLine availability={availability} />
        {notes !== "" && (
          <pre className="max-h-40 overflow-auto whitespace-pre-wrap rounded border border-border bg-bg p-2 text-xs text-text-muted">{notes}</pre>
        )}
        {availability.kind === "available" && (
          <div className="flex items-center justify-between gap-3 rounded border border-border p-2">
            <span>{quiescenceSummary(quiescence)}</span>
            <Button size="sm" icon={RefreshCw} className="shrink-0 whitespace-nowrap" onClick={() => void readInFlight()} disabled={working || quiescence === null}>
              Re-check
            </Button>
          </div>
        )}
        {progress !== null && <pre className="text-xs text-text-muted">{progress}</pre>}
        {phase.kind === "failed" && (
          <div role="alert" className="rounded border border-red bg-red-light p-2 text-red">
            {updateFailureText(phase.stage, phase.message)}
          </div>
        )}
        {availability.kind !== "manual" && (
          <div className="flex flex-col gap-2">
            <div>
              <Button variant="accent" tone="accent" busy={working} disabled={!button.enabled} onClick={apply}>
                {updateButtonLabel(phase)}
              </Button>
            </div>
            {availability.kind === "available" && phase.kind !== "failed" && button.reason !== null && (
              <p className="text-text-muted">{button.reason}</p>
            )}
            <p className="text-xs text-text-muted">
              Updating replaces this app and relaunches it. The command-line tools follow on the next launch, from the payload the new
              app carries. Nothing is ever applied on quit or on a timer.
            </p>
          </div>
        )}
      </div>
    </div>
  );
}

function StatusLine({ availability }: { availability: UpdateAvailability }) {
  switch (availability.kind) {
    case "available":
      return (
        <p>
          Update from <span className={mono}>{availability.currentVersion}</span> to <span className={mono}>{availability.version}</span>.
        </p>
      );
    case "none":
      return <p>You are on the latest version ({availability.version}).</p>;
    case "checking":
      return <p>Checking for updates…</p>;
    case "failed":
      return (
        <p role="alert" className="text-red">
          Could not check for updates: {availability.message}
        </p>
      );
    case "manual":
      return <p>Updates are manual during the Windows preview: download the next installer from {downloadPageText()}.</p>;
  }
}
