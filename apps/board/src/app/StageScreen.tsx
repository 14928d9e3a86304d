import type { StartStage } from "./gate";
import { WelcomeCard, WelcomeLayout } from "./WelcomeLayout";

export const stageTexts: Record<StartStage, { headline: string; detail: string }> = {
  backend: {
    headline: "Looking for your orlim backend",
    detail:
      "On Windows the backend lives inside a WSL2 distro, and board is waiting for that distro to answer. The first launch after a reboot starts it, which can take a while.",
  },
  install: {
    headline: "Checking your orlim installation",
    detail: "Orlim is comparing the CLI installation on this machine with the one it carries.",
  },
};

/** The waiting card while the backend home, the token or the installation is being checked. */
export function StageScreen({ stage }: { stage: StartStage }) {
  const text = stageTexts[stage];
  return (
    <WelcomeLayout testId="stage-screen">
      <WelcomeCard>
        <h2 className="text-base font-bold" aria-live="polite">
          {text.headline}
        </h2>
        <p className="mt-2 text-sm text-text-dim">{text.detail}</p>
      </WelcomeCard>
    </WelcomeLayout>
  );
}
