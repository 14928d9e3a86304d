import { Button } from "../../ui/Button";
import { installOneLiner } from "../install-command";
import { type LogTail } from "../provision/log-tail";
import { LogPane } from "../provision/ProvisionWizard";
import { WelcomeLayout } from "../WelcomeLayout";
import { freshDistro, wslHeadline, type BootstrapStep, type WslSituation } from "./machine";

type ActionStep = "installWsl" | "awaitReboot" | "installDistro" | "configureDistro" | "authorize";

export const bootstrapStepTexts: Record<ActionStep, { title: string; action: string; busy: string | null }> = {
  installWsl: { title: "Install Windows Subsystem for Linux", action: "Install WSL", busy: "Installing WSL…" },
  awaitReboot: { title: "Restart Windows to finish installing WSL", action: "Check again", busy: null },
  installDistro: { title: "Install {distro} for Orlim", action: "Install {distro}", busy: "Installing {distro}…" },
  configureDistro: { title: "Configure {distro} for Orlim", action: "Configure {distro}", busy: "Configuring {distro}…" },
  authorize: { title: "Allow Orlim to install into {distro}", action: "Authorize {distro}", busy: "Authorizing {distro}…" },
};

const fill = (text: string, distro: string) => text.replace("{distro}", distro);
const hasAction = (step: BootstrapStep): step is Extract<BootstrapStep, { kind: ActionStep }> =>
  Object.hasOwn(bootstrapStepTexts, step.kind);
const distroOf = (step: BootstrapStep) => ("distro" in step ? step.distro : "");

export function StepExplanation(step: BootstrapStep, sudoSkipped: boolean): string {
  switch (step.kind) {
    case "installWsl":
      return `Orlim uses ${freshDistro} by default for a new WSL2 installation. Windows will ask for administrator approval. Nothing is installed if you decline, and you can try again.`;
    case "awaitReboot":
      return `WSL is installed and Windows has to restart before ${freshDistro}, the fresh-install default, can be created. Orlim records where it got to, so reopening it after the restart picks up from here rather than starting over. Orlim will not restart the machine for you.`;
    case "installDistro":
      return `Orlim installs ${step.distro} without its first-run console, so nothing prompts you in a window Orlim cannot see.`;
    case "configureDistro":
      return `Orlim creates the "${step.user}" account inside ${step.distro}, turns systemd on, restarts the distro and enables linger so Orlim's services survive a closed terminal.`;
    case "authorize": {
      const parts: string[] = [];
      if (step.grantSudo)
        parts.push(
          "Orlim needs sudo to install tmux and Ollama. Orlim doesn't expose the terminal during setup, and we don't want you to give us your password, so Orlim writes /etc/sudoers.d/orlim, letting setup run sudo without a password for the length of this setup. Orlim removes it when setup finishes. If setup does not finish, it stays so the retry works.",
          "Already have tmux and Ollama? Skip this.",
        );
      if (step.enableSystemd)
        parts.push(
          "Orlim adds systemd=true to /etc/wsl.conf. Without it Orlim's services stop when you close a terminal. Applying it runs wsl --shutdown, which stops every WSL distribution, not just this one. Close anything running in them first.",
        );
      return parts.join("\n\n");
    }
    case "provision":
      return `${step.distro} is ready for Orlim, and this build carries no Orlim payload to install from. Open the ${step.distro} Linux terminal and run this installer there, not in PowerShell:`;
    case "done":
      return sudoSkipped
        ? 'Orlim is installed inside WSL2. Restart to connect to it.\n\ntmux and Ollama were skipped. To install them, open the Linux terminal and run "orlim setup".'
        : "Orlim is installed inside WSL2. Restart to connect to it.";
    case "blocked":
      return step.detail;
    case "recheck":
      return "Until Orlim can read how WSL stands, it does not install or change anything.";
  }
}

function title(step: BootstrapStep): string {
  if (step.kind === "blocked") return "Orlim cannot set up WSL2 on this machine";
  if (step.kind === "recheck") return "Orlim could not check WSL on this machine";
  if (step.kind === "done") return "Restart Orlim to finish";
  if (step.kind === "provision") return `Install Orlim inside ${step.distro}`;
  return fill(bootstrapStepTexts[step.kind].title, distroOf(step));
}

export interface StepCardProps {
  state: WslSituation;
  step: BootstrapStep;
  busy: boolean;
  log: LogTail;
  error: string | null;
  onAdvance: () => void;
  onRecheck: () => void;
  onSkip: () => void;
  sudoSkipped: boolean;
  onRestart: () => void;
}

export function StepCard({ state, step, busy, log, error, onAdvance, onRecheck, onSkip, sudoSkipped, onRestart }: StepCardProps) {
  const texts = hasAction(step) ? bootstrapStepTexts[step.kind] : null;
  const retry = "retry" in step && step.retry;
  // The blocked and one-liner cards have no button: the operator acts outside the board. A failed probe's card
  // offers the probe again.
  const recheckOnly = step.kind === "recheck";
  return (
    <WelcomeLayout testId="wsl-bootstrap">
      <div className="flex w-full max-w-xl flex-col gap-3 rounded border border-border bg-surface p-6 text-sm">
        <h1 className="text-base font-bold">{title(step)}</h1>
        <p className="text-text-muted">{wslHeadline(state).headline}</p>
        <p className="whitespace-pre-line">{StepExplanation(step, sudoSkipped)}</p>
        {step.kind === "provision" ? (
          <pre className="overflow-x-auto rounded border border-border bg-bg p-2 font-mono text-xs">
            {installOneLiner ?? "This build names no install address: install the orlim CLI from your Orlim distribution."}
          </pre>
        ) : null}
        <LogPane log={log} follow={false} className="max-w-none" />
        {error !== null ? (
          <p role="alert" className="font-mono text-xs text-red">
            {error}
          </p>
        ) : null}
        <div className="flex flex-wrap items-center gap-3">
          {step.kind === "done" ? (
            <Button variant="accent" tone="accent" onClick={onRestart}>
              Restart Orlim
            </Button>
          ) : null}
          {texts !== null ? (
            <Button
              variant="accent"
              tone="accent"
              disabled={busy}
              busy={busy}
              onClick={step.kind === "awaitReboot" ? onRecheck : onAdvance}
            >
              {busy && texts.busy !== null
                ? fill(texts.busy, distroOf(step))
                : `${fill(texts.action, distroOf(step))}${retry ? " again" : ""}`}
            </Button>
          ) : null}
          {step.kind === "authorize" ? (
            <Button disabled={busy} onClick={onSkip}>
              Skip and install without sudo
            </Button>
          ) : null}
          {recheckOnly ? (
            <Button disabled={busy} onClick={onRecheck}>
              Check again
            </Button>
          ) : null}
        </div>
      </div>
    </WelcomeLayout>
  );
}
