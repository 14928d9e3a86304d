// The one-line installer the not-installed screen offers.

/**
 * The install script's address, a build setting; only an https address ending
 * in /main/install.sh is taken. A build that names none offers no command, so
 * the board never tells an operator to pipe a made-up address into a shell.
 */
export function installScriptAddress(setting: unknown = import.meta.env.VITE_BOARD_INSTALL_SCRIPT_URL): string | null {
  const value = typeof setting === "string" ? setting.trim() : "";
  return /^https:\/\/\S+\/main\/install\.sh$/.test(value) ? value : null;
}

export function installCommandFor(address: string | null): string | null {
  return address ? `curl -fsSL ${address} | sh` : null;
}

export const installOneLiner = installCommandFor(installScriptAddress());
