import type { HomeProblem } from "../backend/home";
import { Button } from "../ui/Button";
import { useHomeProblemReport, UnreachableCard } from "./BackendUnreachableScreen";
import { NotInstalledScreen } from "./NotInstalledScreen";
import { WelcomeLayout } from "./WelcomeLayout";

export interface WslBootstrapWizardProps {
  problem: HomeProblem | null;
  installed?: false;
  onBootstrapped: () => void;
}

/**
 * Holds the place of the WSL bootstrap wizard until it is built: it shows
 * the problem, or the not-installed screen, and its re-check stands in for
 * the wizard's "bootstrapped" so the root checks everything again.
 */
export function WslBootstrapWizardPlaceholder({ problem, onBootstrapped }: WslBootstrapWizardProps) {
  useHomeProblemReport(problem);
  if (problem === null) return <NotInstalledScreen onRecheck={onBootstrapped} />;
  return (
    <WelcomeLayout testId="backend-unreachable">
      <UnreachableCard problem={problem} />
      <Button variant="accent" tone="accent" onClick={onBootstrapped}>
        Re-check installation
      </Button>
    </WelcomeLayout>
  );
}
