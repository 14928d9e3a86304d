import { buildIdSetting } from "../telemetry/build-settings";

/** The short source revision the interface was built from, or "dev"; telemetry tags its releases with the same id. */
export const buildId: string = buildIdSetting();

// "dev" or no id at all is a development build. The web build embeds the
// checkout's revision unless it is given an id (the `dev` preset gives "dev"),
// so a build for operators never ends up without one.
export function isDevelopmentBuildId(id: string): boolean {
  const trimmed = id.trim();
  return trimmed === "dev" || trimmed === "";
}

export const isDevelopmentBuild: boolean = isDevelopmentBuildId(buildId);
