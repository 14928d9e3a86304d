import { buildIdSetting } from "../telemetry/build-settings";

/** The short source revision the interface was built from, or "dev"; telemetry tags its releases with the same id. */
export const buildId: string = buildIdSetting();

/** A development build is one without a revision. */
export const isDevelopmentBuild: boolean = buildId === "dev";
