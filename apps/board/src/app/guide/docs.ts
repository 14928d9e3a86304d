import { openUrl } from "../../bridge/native";

/**
 * The documentation site's address, a build setting (`VITE_BOARD_DOCS_URL`),
 * without a trailing slash; only an http or https address is taken. A build
 * that names none opens nothing and says so, as it does for the install command.
 */
export function docsAddressFor(setting: unknown): string | null {
  const value = typeof setting === "string" ? setting.trim().replace(/\/+$/, "") : "";
  return /^https?:\/\/\S+$/.test(value) ? value : null;
}

export const docsSiteAddress: string | null = docsAddressFor(import.meta.env.VITE_BOARD_DOCS_URL);

export const noDocsAddressText = "This build names no documentation address.";

/** Opens the documentation site; false, with nothing opened, when the build names none. */
export async function openDocsSite(address: string | null = docsSiteAddress): Promise<boolean> {
  if (address === null) return false;
  await openUrl(address);
  return true;
}
