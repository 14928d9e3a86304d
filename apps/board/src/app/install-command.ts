// The one-line installer the not-installed screen offers.

// A stand-in until a release build names its own address.
export const defaultInstallScriptAddress = "https://get.orlim.dev/main/install.sh";

/** The install script's address, a build setting; only an https address is taken. */
export function installScriptAddress(setting: unknown = import.meta.env.VITE_BOARD_INSTALL_SCRIPT_URL): string {
  const value = typeof setting === "string" ? setting.trim() : "";
  return /^https:\/\/\S+\/main\/install\.sh$/.test(value) ? value : defaultInstallScriptAddress;
}

export const installOneLiner = `curl -fsSL ${installScriptAddress()} | sh`;
