import { useCallback, useEffect, useRef, useState } from "react";
import { errorMessage, failWith, ok } from "../../bridge/result";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
import type { VersionInfo } from "../install-state";
import { listenPayload, LogPane, useEventLog, type Listen } from "../provision/ProvisionWizard";
import { setupCommands } from "../setup-commands";
import { WelcomeLayout } from "../WelcomeLayout";
import { readQuiescence, type Quiescence } from "../../services/quiescence/client";
import { quiescenceButtons } from "./quiescence";
import { upgradeAnswers, type UpgradeOutcome } from "./upgrade";

export interface CliUpgradeScreenProps {
  installed: VersionInfo | null;
  bundled: VersionInfo | null;
  onUpgraded: () => void;
  onDismiss: () => void;
  upgrade?: () => Promise<UpgradeOutcome>;
  subscribe?: Listen;
  quiescence?: () => Promise<Quiescence>;
}

type Phase = { kind: "offering" } | { kind: "running" } | { kind: "failed"; error: string } | { kind: "dismissed" };

const defaultUpgrade = () => upgradeAnswers(setupCommands);
const linkButton = "font-mono text-xs text-accent underline underline-offset-2 disabled:opacity-50 disabled:no-underline";

export function CliUpgradeScreen({
  installed,
  bundled,
  onUpgraded,
  onDismiss,
  upgrade = defaultUpgrade,
  subscribe = listenPayload,
  quiescence = readQuiescence,
}: CliUpgradeScreenProps) {
  const [phase, setPhase] = useState<Phase>({ kind: "offering" });
  const [inFlight, setInFlight] = useState<Quiescence | null>(null);
  const [log, clearLog] = useEventLog(subscribe, "provision://log");
  const reads = useRef(0);

  const readQuiescent = useCallback(() => {
    const read = ++reads.current;
    void quiescence().then((q) => {
      if (read === reads.current) setInFlight(q);
    });
  }, [quiescence]);
  useEffect(readQuiescent, [readQuiescent]);
  // "Check again" shows the checking state until its answer; the first read starts there.
  const recheck = () => {
    setInFlight(null);
    readQuiescent();
  };

  // One upgrade at a time; a failure shows its text and the update is offered again.
  const upgrading = useAction(
    async () => {
      setPhase({ kind: "running" });
      clearLog();
      let outcome: UpgradeOutcome;
      try {
        outcome = await upgrade();
      } catch (error) {
        outcome = { ok: false, stage: "installing", message: errorMessage(error) };
      }
      if (outcome.ok) return ok(undefined);
      return failWith(outcome.stage === "restarting" ? `the new version installed, but restarting the services failed: ${outcome.message}` : outcome.message);
    },
    { onSuccess: () => onUpgraded(), onFailure: (error) => setPhase({ kind: "failed", error }) },
  );
  const start = () => void upgrading.run();

  if (phase.kind === "dismissed") return null;
  const running = upgrading.busy;
  const buttons = quiescenceButtons(inFlight);

  return (
    <WelcomeLayout testId="cli-upgrade">
      <div className="flex w-full max-w-xl flex-col gap-4 rounded border border-border bg-surface p-6 text-sm">
        <h1 className="text-base font-bold">The command-line tools are out of date</h1>
        <p className="text-text-muted">
          This app ships orlim <code className="font-mono text-text">{bundled?.product ?? "unknown"}</code>, but{" "}
          <code className="font-mono text-text">~/.orlim/bin</code> is running{" "}
          <code className="font-mono text-text">{installed?.product ?? "unknown"}</code>. Replacing the app does not update
          them, and every screen here is driven by those binaries, so until they match, what you see are the older
          version’s results and errors.
        </p>
        {phase.kind === "failed" ? (
          <div role="alert" className="rounded border border-red bg-red-light p-3 text-red">
            The update failed: {phase.error}
            <br />
            You can run <code className="font-mono">orlim update</code> in a terminal instead.
          </div>
        ) : null}
        <LogPane log={log} follow className="max-w-none" />
        <div className="flex items-center justify-between gap-3 rounded border border-border px-3 py-2">
          <span aria-live="polite">{buttons.summary}</span>
          {buttons.recheck ? (
            <button type="button" className={linkButton} disabled={running} onClick={recheck}>
              Re-check
            </button>
          ) : null}
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="accent" tone="accent" disabled={running || !buttons.update} busy={running} onClick={start}>
            {running ? "Updating…" : "Update now"}
          </Button>
          {buttons.force ? (
            <Button tone="red" disabled={running} onClick={start}>
              {buttons.forceLabel}
            </Button>
          ) : null}
          <button
            type="button"
            className={linkButton}
            disabled={running}
            onClick={() => {
              setPhase({ kind: "dismissed" });
              onDismiss();
            }}
          >
            Not now
          </button>
        </div>
        <p className="text-2xs text-text-muted">
          The update reinstalls the bundled tools, keeps this install’s database runtime, and restarts the services so
          they run the new version.
        </p>
      </div>
    </WelcomeLayout>
  );
}
