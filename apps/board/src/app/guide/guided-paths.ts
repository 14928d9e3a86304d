import { foremanUp } from "../../services/foreman/client";
import { buildGuidedPaths, type GuidedPath, type GuidePathId } from "./paths";

export const guidedPaths: GuidedPath[] = buildGuidedPaths(foremanUp);

export const guidedPath = (id: GuidePathId | null): GuidedPath | null => guidedPaths.find((p) => p.id === id) ?? null;
