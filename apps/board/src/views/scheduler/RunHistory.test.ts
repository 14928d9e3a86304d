import { failWith, ok } from "../../bridge/result";
import type { Schedule, ScheduleFire } from "../../services/scheduler/client";
import { RUN_STATUS_CLASSES, type SequenceRun } from "../../services/sequence/records";
import { fireLiveStatuses, type LiveStatusReads } from "./RunHistory";

const schedule: Schedule = {
  id: "5c000000-0000-4000-8000-000000000001",
  caller: "board",
  kind: "interval",
  status: "active",
  priority: 3,
  projectId: null,
  payload: { kind: "sequence-start", sequence: "review" },
};
const fire = (id: string, work: Partial<ScheduleFire>): ScheduleFire => ({ id, scheduleId: schedule.id, firedAt: "2030-01-01T00:00:00Z", status: "enqueued", ...work });
const run = (id: string, status: string) => ({ id, status }) as unknown as SequenceRun;

test("the work of each fire gets its job's or its run's status, in the shared run colours", async () => {
  const reads: LiveStatusReads = {
    job: async (id) => (id === "j1" ? ok({ id, status: "running" }) : failWith("job not found")),
    runs: async () => ok([run("r1", "paused"), run("r2", "cancelled")]),
  };
  const fires = [fire("f1", { dispatchJobId: "j1" }), fire("f2", { dispatchJobId: "j2" }), fire("f3", { sequenceRunId: "r1" }), fire("f4", { sequenceRunId: "r2" }), fire("f5", { sequenceRunId: "r3" })];
  const map = await fireLiveStatuses(schedule, fires, reads);
  expect(map.get("j2")).toEqual({ text: "gone", className: "text-text-dim" });
  expect(map.get("r1")).toEqual({ text: "paused", className: RUN_STATUS_CLASSES.paused });
  expect(map.get("r2")).toEqual({ text: "cancelled", className: RUN_STATUS_CLASSES.cancelled });
  expect(map.get("r3")?.text).toBe("gone");
});
