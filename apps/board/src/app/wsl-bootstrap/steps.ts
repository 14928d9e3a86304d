// Running the wizard's steps: the record written around each one, and the
// provisioning run that ends set-up.
import { errorMessage, toError } from "../../bridge/result";
import type { TelemetryClient } from "../../telemetry/client";
import { reportSetupFailure } from "../../telemetry/reporters";
import type { ProvisionOptions } from "../setup-commands";
import type { BootstrapStep, StepName } from "./machine";
import type { BootstrapCommands, SaveOptions } from "./native";
import { revokeRecordedGrant, type GrantStore } from "./sudo-grant";

export interface StepExecution {
  step: StepName;
  distro?: string;
  grantedSudo?: boolean;
  execute: () => Promise<unknown>;
}

export function stepExecution(step: BootstrapStep, deps: BootstrapCommands): StepExecution | null {
  switch (step.kind) {
    case "installWsl":
      return { step: "installWsl", execute: () => deps.installFeature() };
    case "installDistro":
      return { step: "installDistro", distro: step.distro, execute: () => deps.installDistro(step.distro) };
    case "configureDistro":
      return {
        step: "configureDistro",
        distro: step.distro,
        execute: () => deps.configureDistro(step.distro, step.user),
      };
    case "authorize":
      return {
        step: "authorize",
        distro: step.distro,
        grantedSudo: step.grantSudo,
        execute: () => deps.authorizeDistro(step.distro, step.user, step.grantSudo, step.enableSystemd),
      };
    default:
      return null;
  }
}

async function save(deps: BootstrapCommands, step: StepName, options: SaveOptions) {
  try {
    await deps.saveRecord(step, options);
  } catch (error) {
    console.warn("board: could not persist the WSL bootstrap record", error);
  }
}

const withDistro = (distro: string | undefined): SaveOptions => (distro === undefined ? {} : { distro });

export type StepOutcome = { ok: true } | { ok: false; message: string };

/** Runs one step with the record written before and after it; never rejects. */
export async function runStep(
  execution: StepExecution,
  deps: BootstrapCommands,
  grants: GrantStore,
  reporter?: TelemetryClient,
): Promise<StepOutcome> {
  const where = withDistro(execution.distro);
  await save(deps, execution.step, { ...where, pending: true });
  try {
    await execution.execute();
  } catch (error) {
    const message = errorMessage(error);
    reportSetupFailure(execution.step, error, reporter ? { reporter } : {});
    await save(deps, execution.step, { ...where, lastError: message });
    return { ok: false, message };
  }
  // Recorded before anything else, so a board that stops now still removes it later.
  if (execution.grantedSudo === true && execution.distro !== undefined)
    grants.write({ distro: execution.distro, state: "granted" });
  await save(deps, execution.step, where);
  return { ok: true };
}

/**
 * The provisioning the embedded wizard runs: the record written before and
 * after, and the sudo grant removed once setup has succeeded. A failed setup
 * keeps the grant so that a retry works.
 */
export async function provisionInDistro(
  options: ProvisionOptions,
  distro: string | undefined,
  deps: BootstrapCommands & { provision: (options: ProvisionOptions) => Promise<string | null> },
  grants: GrantStore,
  onProvisioned: () => void,
): Promise<string | null> {
  const where = withDistro(distro);
  await save(deps, "provision", { ...where, pending: true });
  let reply: string | null;
  try {
    reply = await deps.provision(options);
  } catch (error) {
    await save(deps, "provision", { ...where, lastError: errorMessage(error) });
    throw toError(error);
  }
  onProvisioned();
  await revokeRecordedGrant(grants, (d) => deps.revokeSudo(d));
  await save(deps, "provision", where);
  return reply;
}
