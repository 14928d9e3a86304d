import { configuredUrl, openUrl } from "../../bridge/native";

/** The documentation site, a build setting (`VITE_BOARD_DOCS_URL`), without a trailing slash. */
export const docsSiteAddress = configuredUrl(import.meta.env.VITE_BOARD_DOCS_URL as string | undefined, "https://docs.orlim.dev");

export function openDocsSite(): Promise<void> {
  return openUrl(docsSiteAddress);
}
