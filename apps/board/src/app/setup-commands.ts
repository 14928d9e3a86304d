// The native commands of the setup screens. Each rejects with the native
// error text, and each screen takes them as one replaceable object.
import { BridgeError, invoke } from "../bridge/native";

export interface ProvisionOptions {
  /** Answer values by question id. */
  answers: Record<string, unknown>;
  restartServices?: boolean;
  keepTargets?: boolean;
}

export interface SetupCommands {
  /** Whether the board carries an installable command-line tool. */
  hasBundledCli(): Promise<boolean>;
  /** The carried tool's setup questions, as it prints them. */
  questions(): Promise<string>;
  /** The last non-blank line of the setup run, or null. */
  provision(options: ProvisionOptions): Promise<string | null>;
  /** The carried tool's version report as text, or null. */
  bundledVersion(): Promise<string | null>;
}

const textOrNull = (reply: unknown) => (typeof reply === "string" ? reply : null);

export const setupCommands: SetupCommands = {
  async hasBundledCli() {
    return (await invoke("orlim_has_bundled_cli")) === true;
  },
  async questions() {
    const reply = await invoke("orlim_setup_questions");
    if (typeof reply !== "string") throw new BridgeError("orlim_setup_questions answered no text");
    return reply;
  },
  async provision(options) {
    return textOrNull(await invoke("orlim_provision", { options }));
  },
  async bundledVersion() {
    return textOrNull(await invoke("orlim_bundled_cli_version"));
  },
};
