import { Button } from "../ui/Button";
import type { VersionInfo } from "./install-state";
import { WelcomeCard, WelcomeLayout } from "./WelcomeLayout";

export interface CliUpgradeScreenProps {
  installed: VersionInfo | null;
  bundled: VersionInfo | null;
  onUpgraded: () => void;
  onDismiss: () => void;
}

/**
 * Holds the place of the upgrade screen until it is built. It keeps "Not
 * now", so a stale installation never locks the operator out of the shell.
 */
export function CliUpgradeScreenPlaceholder({ installed, bundled, onUpgraded, onDismiss }: CliUpgradeScreenProps) {
  return (
    <WelcomeLayout testId="cli-upgrade">
      <WelcomeCard>
        <h2 className="text-base font-bold">This board carries a newer orlim CLI</h2>
        <p className="mt-2 text-sm text-text-muted">
          Installed {installed?.product ?? "unknown"}, carried {bundled?.product ?? "unknown"}.
        </p>
        <div className="mt-4 flex items-center gap-3">
          <Button variant="accent" tone="accent" onClick={onUpgraded}>
            Re-check installation
          </Button>
          <Button onClick={onDismiss}>Not now</Button>
        </div>
      </WelcomeCard>
    </WelcomeLayout>
  );
}
