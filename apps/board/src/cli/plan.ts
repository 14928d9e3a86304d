// Which program a run starts, with which arguments and environment.
import { hostToLinuxPath, isDistroName, wrapForWsl, type WslBridge } from "../backend/wsl-paths";
import { err, ok, type Result } from "../bridge/result";

export interface CliRunOptions {
  contextId?: string;
}

export interface CliPlan {
  program: string;
  args: string[];
  env?: Record<string, string>;
}

export interface PlanInput {
  app: string;
  args: readonly string[];
  root: string;
  useBinary: boolean;
  bridge: WslBridge | null;
  contextId?: string | undefined;
}

// The name operators know the program by.
export function cliProgramName(app: string): string {
  return app === "orlim" ? "orlim" : `orlim-${app}`;
}

export function contextEnv(contextId: string | undefined, bridge: WslBridge | null): Record<string, string> | undefined {
  if (contextId === undefined) return undefined;
  // WSLENV hands the variable into the distribution; an inherited one is replaced for this run.
  return bridge ? { ORLIM_CONTEXT: contextId, WSLENV: "ORLIM_CONTEXT" } : { ORLIM_CONTEXT: contextId };
}

// A plan that cannot be wrapped for the distribution is refused: running it
// on the Windows host instead would reach a different installation.
export function planCliCommand(input: PlanInput): Result<CliPlan, string> {
  const { app, args, useBinary, bridge } = input;
  const env = contextEnv(input.contextId, bridge);
  const root = bridge ? (hostToLinuxPath(input.root, bridge) ?? input.root) : input.root;
  const withEnv = (plan: { program: string; args: string[] }): CliPlan => (env ? { ...plan, env } : plan);
  const sourceArgs = [`${root}/apps/${app}/src/cli.ts`, ...args];
  if (!bridge) return ok(withEnv(useBinary ? { program: cliProgramName(app), args: [...args] } : { program: "bun", args: sourceArgs }));
  const program = useBinary ? `${bridge.linuxHome}/bin/${app}` : "bun";
  const wrapped = wrapForWsl(program, useBinary ? args : sourceArgs, bridge);
  if (!wrapped) {
    const where = isDistroName(bridge.distro) ? `the "${bridge.distro}" distro` : `a distro named "${bridge.distro}"`;
    return err(`board will not run ${program} inside ${where}`);
  }
  return ok(withEnv(wrapped));
}
