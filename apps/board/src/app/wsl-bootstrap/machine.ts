// The bootstrap wizard's logic: what the machine's WSL looks like, and the
// next step from there, the stored record and the distribution's abilities.
import { hasBooleans, isObject } from "../../bridge/guards";

export interface WslCheck {
  code: number | null;
  text: string;
}

export interface WslProbeResult {
  platform: "windows" | "notWindows";
  wslExePresent: boolean;
  version: WslCheck;
  status: WslCheck;
  list: WslCheck;
}

export const stepNames = [
  "installWsl",
  "awaitReboot",
  "installDistro",
  "configureDistro",
  "authorize",
  "provision",
  "blocked",
  "done",
] as const;
export type StepName = (typeof stepNames)[number];

export interface BootstrapRecord {
  step: StepName;
  attemptedAt: string;
  distro?: string;
  pending?: boolean;
  lastError?: string;
}

export interface DistroCapabilities {
  passwordlessSudo: boolean;
  systemd: boolean;
  defaultUser: string | null;
}

export interface DistroEntry {
  name: string;
  version: 1 | 2;
  isDefault: boolean;
}

export type WslSituation =
  | { kind: "notWindows" }
  // The probe itself failed: nothing is known, so nothing may be assumed.
  | { kind: "probeFailed" }
  | { kind: "blocked"; detail: string }
  | { kind: "absent" }
  | { kind: "version1"; distros: DistroEntry[] }
  | { kind: "noDistro" }
  | { kind: "ready"; distro: string; distros: DistroEntry[] };

export type BootstrapStep =
  | { kind: "installWsl"; retry: boolean; lastError?: string }
  | { kind: "awaitReboot" }
  | { kind: "installDistro"; distro: string; retry: boolean; lastError?: string }
  | { kind: "configureDistro"; distro: string; user: string; retry: boolean; lastError?: string }
  | { kind: "authorize"; distro: string; user: string; grantSudo: boolean; enableSystemd: boolean }
  | { kind: "provision"; distro: string }
  | { kind: "blocked"; detail: string }
  | { kind: "recheck" }
  | { kind: "done" };

export const freshDistro = "Ubuntu-24.04";
export const setupUser = "orlim";
export const setVersionCommand = "wsl --set-default-version 2";

const isCheck = (v: unknown): v is WslCheck =>
  isObject(v) && Object.hasOwn(v, "code") && (v.code === null || typeof v.code === "number") && typeof v.text === "string";

export function isWslProbeResult(v: unknown): v is WslProbeResult {
  return (
    isObject(v) &&
    (v.platform === "windows" || v.platform === "notWindows") &&
    hasBooleans(v, "wslExePresent") &&
    isCheck(v.version) &&
    isCheck(v.status) &&
    isCheck(v.list)
  );
}

const absentOr = (v: Record<string, unknown>, key: string, type: "string" | "boolean") =>
  !Object.hasOwn(v, key) || typeof v[key] === type;

export function isBootstrapRecord(v: unknown): v is BootstrapRecord {
  return (
    isObject(v) &&
    typeof v.step === "string" &&
    typeof v.attemptedAt === "string" &&
    (stepNames as readonly string[]).includes(v.step) &&
    absentOr(v, "distro", "string") &&
    absentOr(v, "pending", "boolean") &&
    absentOr(v, "lastError", "string")
  );
}

export function isDistroCapabilities(v: unknown): v is DistroCapabilities {
  return (
    isObject(v) &&
    hasBooleans(v, "passwordlessSudo", "systemd") &&
    Object.hasOwn(v, "defaultUser") &&
    (v.defaultUser === null || typeof v.defaultUser === "string")
  );
}

const refusal = [/access is denied/i, /0x80070005/, /disabled by (your|the)\b[^.]*administrator/i, /group policy/i];
const absence = [
  /0x8007019e/i,
  /wsl_e_wsl_optional_component_required/i,
  /optional component[^.]*not (installed|enabled)/i,
  /windows subsystem for linux[^.]*not (installed|enabled)/i,
  /wsl is not installed/i,
];
const declined = [/0x800704c7/i, /cancell?ed by the (user|operator)/i, /operation was cancell?ed/i];
const denied = [...refusal, /requires elevation/i, /0x800702e4/i];
const wsl1Default = /default version:\s*1\b/i;
const distroName = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

const any = (patterns: RegExp[], text: string) => patterns.some((p) => p.test(text));

export function parseDistroList(text: string): DistroEntry[] {
  const entries: DistroEntry[] = [];
  for (const raw of text.split("\n").slice(1)) {
    let line = raw.trim();
    if (line === "") continue;
    const isDefault = line.startsWith("*");
    if (isDefault) line = line.slice(1).trim();
    const columns = line.split(/\s+/);
    const version = Number(columns.at(-1));
    const name = columns[0] ?? "";
    if (columns.length < 2 || (version !== 1 && version !== 2) || !distroName.test(name)) continue;
    entries.push({ name, version, isDefault });
  }
  return entries;
}

/** The situation of a probe; null (the probe failed or was refused) is not a verdict on the platform. */
export function classifyWslProbe(probe: WslProbeResult | null): WslSituation {
  if (probe === null) return { kind: "probeFailed" };
  if (probe.platform !== "windows") return { kind: "notWindows" };
  const lines = [probe.version.text, probe.status.text, probe.list.text].join("\n").split("\n");
  const refused = lines.find((line) => any(refusal, line));
  if (refused !== undefined) return { kind: "blocked", detail: refused.trim() };
  if (!probe.wslExePresent) return { kind: "absent" };
  if (lines.some((line) => any(absence, line))) return { kind: "absent" };
  const distros = parseDistroList(probe.list.text);
  if (distros.length === 0) return wsl1Default.test(probe.status.text) ? { kind: "version1", distros: [] } : { kind: "noDistro" };
  const wsl2 = distros.filter((d) => d.version === 2);
  const chosen = wsl2.find((d) => d.isDefault) ?? wsl2[0];
  if (chosen === undefined) return { kind: "version1", distros };
  return { kind: "ready", distro: chosen.name, distros };
}

const blockedRemedy =
  "This machine is managed, and installing WSL is not something board can do around that. Ask whoever administers it to enable the Windows Subsystem for Linux and the Virtual Machine Platform features for your account.";
const version1Remedy =
  "Run wsl --set-default-version 2 from an administrator terminal, then convert each distro with wsl --set-version <name> 2. Board will not do this for you: converting a distro moves its whole filesystem.";

export function wslHeadline(situation: WslSituation): { headline: string; remedy: string } {
  switch (situation.kind) {
    case "notWindows":
      return {
        headline: "This is not a Windows machine, so there is no WSL2 to set up.",
        remedy: "Orlim runs natively here; nothing needs bootstrapping.",
      };
    case "probeFailed":
      return {
        headline: "Orlim could not find out whether WSL is installed on this machine.",
        remedy: "Nothing was changed. Check again once Windows has finished starting up.",
      };
    case "absent":
      return {
        headline: "Windows Subsystem for Linux is not installed on this machine.",
        remedy:
          "Board can install it for you. Windows will ask for administrator approval, and the machine has to restart before the distro can be installed.",
      };
    case "blocked":
      return { headline: `Windows refused to report on WSL: ${situation.detail}`, remedy: blockedRemedy };
    case "version1":
      return {
        headline:
          situation.distros.length === 0
            ? "WSL is installed, but it defaults to version 1, which orlim cannot run on."
            : `WSL is installed, but every distro on this machine is WSL1: ${situation.distros.map((d) => d.name).join(", ")}.`,
        remedy: version1Remedy,
      };
    case "noDistro":
      return {
        headline: "WSL2 is installed, and there is no Linux distro for orlim to live in.",
        remedy: "Board can install one and configure it, which takes a few minutes.",
      };
    case "ready":
      return {
        headline: `WSL2 is installed and the "${situation.distro}" distro is ready.`,
        remedy: "Board can install the orlim backend inside it.",
      };
  }
}

export function classifyFailure(text: string): "declined" | "denied" | "other" {
  if (any(declined, text)) return "declined";
  if (any(denied, text)) return "denied";
  return "other";
}

type Attempt = "failed" | "interrupted" | "completed";

function attemptOf(record: BootstrapRecord): Attempt {
  if (record.lastError !== undefined) return "failed";
  if (record.pending === true) return "interrupted";
  return "completed";
}

export function authorizeStep(distro: string, capabilities: DistroCapabilities | null): BootstrapStep | null {
  if (capabilities === null) return null;
  const sudo = !capabilities.passwordlessSudo;
  const systemd = !capabilities.systemd;
  if (!sudo && !systemd) return null;
  if (sudo && capabilities.defaultUser === null) return null;
  return { kind: "authorize", distro, user: sudo ? (capabilities.defaultUser ?? "") : "", grantSudo: sudo, enableSystemd: systemd };
}

const withError = <T extends object>(step: T, lastError: string | undefined): T =>
  lastError === undefined ? step : { ...step, lastError };

export function nextBootstrapStep(
  record: BootstrapRecord | null,
  situation: WslSituation,
  capabilities: DistroCapabilities | null = null,
  installed: boolean | null = null,
): BootstrapStep {
  const attempt = record ? attemptOf(record) : null;
  const step = record?.step ?? null;
  switch (situation.kind) {
    case "notWindows":
      return { kind: "done" };
    case "probeFailed":
      return { kind: "recheck" };
    case "blocked":
      return { kind: "blocked", detail: blockedRemedy };
    case "version1":
      return { kind: "blocked", detail: version1Remedy };
    case "absent":
      if (step === "installWsl" && attempt === "failed") {
        const lastError = record?.lastError ?? "";
        if (classifyFailure(lastError) === "denied") return { kind: "blocked", detail: blockedRemedy };
        return { kind: "installWsl", retry: true, lastError };
      }
      if (step === "installWsl" && attempt === "interrupted") return { kind: "installWsl", retry: true };
      if (step === "installWsl" || step === "awaitReboot") return { kind: "awaitReboot" };
      return { kind: "installWsl", retry: false };
    case "noDistro": {
      const distro = record?.distro !== undefined && distroName.test(record.distro) ? record.distro : freshDistro;
      if (step === "installDistro" && attempt !== "completed")
        return withError({ kind: "installDistro", distro, retry: true }, record?.lastError);
      return { kind: "installDistro", distro, retry: false };
    }
    case "ready": {
      const ready = situation.distro;
      const authorizeOrProvision = (): BootstrapStep => authorizeStep(ready, capabilities) ?? { kind: "provision", distro: ready };
      if (record === null) return authorizeOrProvision();
      if ((step === "provision" || step === "done") && installed === false) return authorizeOrProvision();
      if (step === "installDistro") return { kind: "configureDistro", distro: ready, user: setupUser, retry: false };
      if (step === "configureDistro") {
        if (attempt === "completed") return { kind: "provision", distro: ready };
        return withError({ kind: "configureDistro", distro: ready, user: setupUser, retry: true }, record.lastError);
      }
      if (step === "provision") return attempt === "completed" ? { kind: "done" } : { kind: "provision", distro: ready };
      if (step === "done") return { kind: "done" };
      return authorizeOrProvision();
    }
  }
}
