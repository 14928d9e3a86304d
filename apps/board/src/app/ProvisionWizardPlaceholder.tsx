import { NotInstalledScreen } from "./NotInstalledScreen";

export interface ProvisionWizardProps {
  onProvisioned: () => void;
}

/** Holds the place of the provision wizard until it is built: the not-installed screen and its re-check. */
export function ProvisionWizardPlaceholder({ onProvisioned }: ProvisionWizardProps) {
  return <NotInstalledScreen onRecheck={onProvisioned} />;
}
