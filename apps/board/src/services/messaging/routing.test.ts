import { failWith, ok } from "../../bridge/result";
import type { Message } from "./message";
import { isStaleAcknowledgement, messageTarget, type StatusReaders } from "./routing";

const message = (fields: Partial<Message> = {}): Message => ({ id: "m1", kind: "info", status: "delivered", target: { kind: "user" }, ...fields });

test.each<[string, Partial<Message>, unknown]>([
  ["a deputy escalation before its run", { sourceApp: "deputy", sourceRef: { escalationId: "e1", runId: "r1" } }, { view: "deputy", intent: { kind: "row", id: "e1" } }],
  ["another app's escalation to its run", { sourceApp: "sequence", sourceRef: { escalationId: "e1", runId: "r1" } }, { view: "sequence", intent: { kind: "row", id: "r1" } }],
  ["a run deep link", { sourceRef: null, deepLink: "/sequence/run/r9" }, { view: "sequence", intent: { kind: "row", id: "r9" } }],
  ["an empty run id falls through", { sourceRef: { runId: "", jobId: "j1" } }, { view: "dispatch", intent: { kind: "row", id: "j1" } }],
  ["an update", { sourceRef: { updateVersion: "1.7.0" } }, { view: "update", version: "1.7.0" }],
  ["a memory", { sourceRef: { memoryId: "x" } }, { view: "memory", intent: { kind: "row", id: "x" } }],
  ["the memory review", { deepLink: "/memory/review" }, { view: "memory", intent: { kind: "review" } }],
  ["ideas", { deepLink: "/ideas" }, { view: "ideas" }],
  ["anything else", { deepLink: "/elsewhere", sourceRef: { updateVersion: 3 } }, { view: "messaging", intent: { kind: "row", id: "m1" } }],
])("routes %s", (_, fields, route) => {
  expect(messageTarget(message(fields))).toEqual(route);
});

describe("isStaleAcknowledgement", () => {
  const readers = (run: unknown, job: unknown = { id: "j1", status: "running" }): StatusReaders => ({
    run: async () => (run instanceof Error ? failWith(run.message) : ok(run as never)),
    job: async () => ok(job as never),
  });
  const ask = (fields: Partial<Message>) => message({ kind: "human-ack", ...fields });
  const running = { id: "r1", status: "running", steps: [{ id: "s1", status: "superseded" }] };

  it.each<[string, Message, StatusReaders, boolean]>([
    ["a running run whose step run was superseded", ask({ sourceRef: { runId: "r1", stepRunId: "s1" } }), readers(running), true],
    ["the same without a step run", ask({ sourceRef: { runId: "r1" } }), readers(running), false],
    ["a finished run", ask({ sourceRef: { runId: "r1" } }), readers({ id: "r1", status: "cancelled" }), true],
    ["an unreadable run", ask({ sourceRef: { runId: "r1" } }), readers(new Error("failed to run orlim-sequence")), false],
    ["an info message about a finished job", message({ sourceRef: { jobId: "j1" } }), readers(null, { id: "j1", status: "error" }), false],
    ["a response wanted about a finished job", message({ requiresResponse: true, sourceRef: { jobId: "j1" } }), readers(null, { id: "j1", status: "api_error" }), true],
    ["an acknowledged message", ask({ status: "acknowledged", sourceRef: { runId: "r1" } }), readers({ id: "r1", status: "failed" }), false],
  ])("%s: %s", async (_, m, r, stale) => {
    expect(await isStaleAcknowledgement(m, r)).toBe(stale);
  });

  it("answers false when a reader throws", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const throwing: StatusReaders = { run: () => Promise.reject(new Error("boom")), job: async () => failWith("x") };
    expect(await isStaleAcknowledgement(ask({ sourceRef: { runId: "r1" } }), throwing)).toBe(false);
    expect(error).toHaveBeenCalledWith("[board] could not check acknowledgment notification owner", expect.any(Error));
  });
});
