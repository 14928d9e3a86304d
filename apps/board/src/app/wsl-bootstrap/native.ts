// The native commands of the bootstrap wizard. The reads answer null for a
// refused call or reply and never reject; the steps reject with the native text.
import { invoke } from "../../bridge/native";
import {
  isBootstrapRecord,
  isDistroCapabilities,
  isWslProbeResult,
  type BootstrapRecord,
  type DistroCapabilities,
  type StepName,
  type WslProbeResult,
} from "./machine";

export interface SaveOptions {
  distro?: string;
  lastError?: string;
  pending?: boolean;
}

export interface BootstrapCommands {
  probe(): Promise<WslProbeResult | null>;
  readRecord(): Promise<BootstrapRecord | null>;
  saveRecord(step: StepName, options?: SaveOptions): Promise<void>;
  installFeature(): Promise<unknown>;
  installDistro(distro: string): Promise<unknown>;
  configureDistro(distro: string, user: string): Promise<unknown>;
  probeCapabilities(distro: string): Promise<DistroCapabilities | null>;
  authorizeDistro(distro: string, user: string, grantSudo: boolean, enableSystemd: boolean): Promise<unknown>;
  revokeSudo(distro: string): Promise<unknown>;
  restart(): Promise<unknown>;
}

async function guarded<T>(call: Promise<unknown>, guard: (v: unknown) => v is T): Promise<T | null> {
  try {
    const reply = await call;
    return guard(reply) ? reply : null;
  } catch {
    return null;
  }
}

/** The record as saved: members in this order, each optional one only when given. */
export function recordToSave(step: StepName, options: SaveOptions, now: Date = new Date()): BootstrapRecord {
  const record: BootstrapRecord = { step, attemptedAt: now.toISOString() };
  if (options.distro !== undefined) record.distro = options.distro;
  if (options.lastError !== undefined) record.lastError = options.lastError;
  if (options.pending !== undefined) record.pending = options.pending;
  return record;
}

export const bootstrapCommands: BootstrapCommands = {
  probe: () => guarded(invoke("orlim_wsl_probe"), isWslProbeResult),
  readRecord: () => guarded(invoke("orlim_wsl_record"), isBootstrapRecord),
  async saveRecord(step, options = {}) {
    await invoke("orlim_wsl_save_record", { record: recordToSave(step, options) });
  },
  installFeature: () => invoke("orlim_wsl_install_feature"),
  installDistro: (distro) => invoke("orlim_wsl_install_distro", { distro }),
  configureDistro: (distro, user) => invoke("orlim_wsl_configure_distro", { distro, user }),
  probeCapabilities: (distro) => guarded(invoke("orlim_wsl_capabilities", { distro }), isDistroCapabilities),
  authorizeDistro: (distro, user, grantSudo, enableSystemd) =>
    invoke("orlim_wsl_authorize_distro", { distro, user, grantSudo, enableSystemd }),
  revokeSudo: (distro) => invoke("orlim_wsl_revoke_sudo", { distro }),
  restart: () => invoke("plugin:process|restart"),
};
