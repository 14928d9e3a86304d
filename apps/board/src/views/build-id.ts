import { buildIdSetting } from "../telemetry/build-settings";

/** The short source revision the interface was built from, or "dev"; telemetry tags its releases with the same id. */
export const buildId: string = buildIdSetting();

// Only an explicit "dev" is a development build: every build for operators
// embeds its revision, so an empty id is a fault, not a licence for the developer tools.
export function isDevelopmentBuildId(id: string): boolean {
  return id.trim() === "dev";
}

export const isDevelopmentBuild: boolean = isDevelopmentBuildId(buildId);
