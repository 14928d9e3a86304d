// A Deputy instance for tests: active on the Harbour project with the
// check-with-me charter; `fields` overrides any member.
import { charterPresets, type DeputyInstance } from "../../../services/deputy/records";

export const deputyInstance = (fields: Partial<DeputyInstance> = {}): DeputyInstance => ({
  id: "inst-1",
  projectId: "p1",
  projectName: "Harbour",
  goal: "Ship the harbour release",
  instructions: "",
  createdAt: "2026-12-16T00:00:00Z",
  updatedAt: "2026-12-16T00:00:00Z",
  contextId: null,
  preset: "check-with-me",
  endedAt: null,
  charter: charterPresets["check-with-me"],
  state: "active",
  ...fields,
});
