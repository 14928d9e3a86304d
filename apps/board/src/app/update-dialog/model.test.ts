import type { Quiescence } from "../../services/quiescence/client";
import { downloadPageText, progressLine, updateButtonLabel, updateButtonState, updateFailureText, type UpdateAvailability, type UpdatePhase } from "./model";
import type { ApplyStage } from "../../services/updater/client";

const available: UpdateAvailability = { kind: "available", version: "1.7.0", currentVersion: "1.6.1", notes: "" };
const quiet: Quiescence = { quiet: true, blockers: [] };
const busy: Quiescence = { quiet: false, blockers: [{ kind: "sequence", count: 1, detail: "1 run" }] };
const idle: UpdatePhase = { kind: "idle" };

test.each<[string, UpdateAvailability, Quiescence | null, UpdatePhase, boolean, string | null]>([
  ["downloading wins", available, quiet, { kind: "downloading", received: 0, total: null }, false, "Downloading…"],
  ["installed, relaunch failed", available, quiet, { kind: "failed", stage: "relaunching", message: "x" }, false, "The update is installed. Quit and reopen Orlim."],
  ["a failed download may be retried", available, quiet, { kind: "failed", stage: "downloading", message: "x" }, true, null],
  ["checking", { kind: "checking" }, quiet, idle, false, "Checking for updates…"],
  ["latest", { kind: "none", version: "1.6.1" }, quiet, idle, false, "You are on the latest version."],
  ["check failed", { kind: "failed", message: "offline" }, quiet, idle, false, "Could not check for updates: offline"],
  ["manual", { kind: "manual" }, quiet, idle, false, null],
  ["quiescence unread", available, null, idle, false, "Checking what is in flight…"],
  ["in flight", available, busy, idle, false, "Updating restarts the services, which would end everything in flight above."],
])("button: %s", (_name, availability, quiescence, phase, enabled, reason) => {
  expect(updateButtonState(availability, quiescence, phase)).toEqual({ enabled, reason });
});

test.each<[UpdatePhase, string | null, string]>([
  [{ kind: "downloading", received: 512, total: 1024 }, "downloading… 50%", "Downloading…"],
  [{ kind: "downloading", received: 4000, total: 1024 }, "downloading… 100%", "Downloading…"],
  [{ kind: "downloading", received: 2_345_678, total: null }, "downloading… 2.3 MB", "Downloading…"],
  [{ kind: "downloading", received: 1_500_000, total: 0 }, "downloading… 1.5 MB", "Downloading…"],
  [{ kind: "installing" }, "installing… the app will relaunch", "Installing…"],
  [{ kind: "failed", stage: "installing", message: "x" }, null, "Try again"],
  [{ kind: "failed", stage: "relaunching", message: "x" }, null, "Installed"],
  [idle, null, "Update and restart"],
])("progress and label of %j", (phase, line, label) => {
  expect(progressLine(phase)).toBe(line);
  expect(updateButtonLabel(phase)).toBe(label);
});

test.each<[ApplyStage, string, string]>([
  ["downloading", "bad signature", "The download failed, and nothing was changed: bad signature"],
  [
    "installing",
    "disk full",
    "The download succeeded but installing it failed: disk full. Check that Orlim is still in Applications, and reinstall it from the dmg if it is not.",
  ],
  ["relaunching", "gone", "The update installed, but relaunching failed: gone. Quit and reopen Orlim."],
])("a failure while %s reads the same on every platform", (stage, message, text) => {
  expect(updateFailureText(stage, message)).toBe(text);
});

test("the download page is written without its scheme", () => {
  expect(downloadPageText(" https://orlim.example/download/ ")).toBe("orlim.example/download");
  expect(downloadPageText("")).toBe("the Orlim download page");
});
