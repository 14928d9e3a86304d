// The update dialog's pure rules: its button, progress line and failure texts.
import type { Quiescence } from "../../services/quiescence/client";
import type { ApplyStage } from "../../services/updater/client";

export type UpdateAvailability =
  | { kind: "checking" }
  | { kind: "manual" }
  | { kind: "failed"; message: string }
  | { kind: "none"; version: string }
  | { kind: "available"; version: string; currentVersion: string; notes: string };

export type UpdatePhase =
  | { kind: "idle" }
  | { kind: "downloading"; received: number; total: number | null }
  | { kind: "installing" }
  | { kind: "failed"; stage: ApplyStage; message: string };

export interface UpdateButtonState {
  enabled: boolean;
  reason: string | null;
}

export function updateButtonState(availability: UpdateAvailability, quiescence: Quiescence | null, phase: UpdatePhase): UpdateButtonState {
  const off = (reason: string | null): UpdateButtonState => ({ enabled: false, reason });
  if (phase.kind === "downloading") return off("Downloading…");
  if (phase.kind === "installing") return off("Installing…");
  if (phase.kind === "failed" && phase.stage === "relaunching") return off("The update is installed. Quit and reopen Orlim.");
  switch (availability.kind) {
    case "checking":
      return off("Checking for updates…");
    case "none":
      return off("You are on the latest version.");
    case "failed":
      return off(`Could not check for updates: ${availability.message}`);
    case "manual":
      return off(null);
    case "available":
      break;
  }
  if (quiescence === null) return off("Checking what is in flight…");
  if (quiescence.quiet) return { enabled: true, reason: null };
  return off("Updating restarts the services, which would end everything in flight above.");
}

export function updateButtonLabel(phase: UpdatePhase): string {
  switch (phase.kind) {
    case "downloading":
      return "Downloading…";
    case "installing":
      return "Installing…";
    case "failed":
      return phase.stage === "relaunching" ? "Installed" : "Try again";
    case "idle":
      return "Update and restart";
  }
}

export function downloadPercent(phase: UpdatePhase): number | null {
  if (phase.kind !== "downloading" || phase.total === null || phase.total <= 0) return null;
  return Math.min(100, Math.round((phase.received / phase.total) * 100));
}

export function progressLine(phase: UpdatePhase): string | null {
  if (phase.kind === "installing") return "installing… the app will relaunch";
  if (phase.kind !== "downloading") return null;
  const percent = downloadPercent(phase);
  if (percent !== null) return `downloading… ${percent}%`;
  return `downloading… ${(phase.received / 1_000_000).toFixed(1)} MB`;
}

// The same words wherever an install can fail.
export function updateFailureText(stage: ApplyStage, message: string): string {
  switch (stage) {
    case "downloading":
      return `The download failed, and nothing was changed: ${message}`;
    case "installing":
      return `The download succeeded but installing it failed: ${message}. Check that Orlim is still in Applications, and reinstall it from the dmg if it is not.`;
    case "relaunching":
      return `The update installed, but relaunching failed: ${message}. Quit and reopen Orlim.`;
  }
}

/** The download page as the manual notice writes it: the build's address without its scheme. */
export function downloadPageText(setting: unknown = import.meta.env.VITE_BOARD_DOWNLOAD_PAGE_URL): string {
  const value = typeof setting === "string" ? setting.trim().replace(/^[a-z]+:\/\//i, "").replace(/\/+$/, "") : "";
  return value === "" ? "the Orlim download page" : value;
}
