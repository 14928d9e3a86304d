import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { MemoryRecord } from "../../services/memory/client";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { MemoryDetailPanel } from "./MemoryDetailPanel";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const base: MemoryRecord = {
  id: "m1",
  content: "line one\nline two",
  sourceType: "note",
  status: "approved",
  scope: "project",
  projectId: "gone-project",
  tags: [],
  importance: 0.5,
  decayExempt: true,
  outcomeCount: 3,
  stale: null,
  deletedAt: null,
  createdAt: "2026-01-01T00:00:00Z",
};

const buttons = () => screen.queryAllByRole("button").map((b) => b.textContent);

it.each<[string, Partial<MemoryRecord>, boolean, string[]]>([
  ["an approved memory", {}, false, ["Poor", "Mixed", "Good", "Unpin", "Forget"]],
  ["a deleted memory", { deletedAt: "2026-01-02T00:00:00Z" }, false, []],
  ["a pending memory under review", { status: "pending", decayExempt: false }, true, ["Approve", "Reject"]],
  ["a memory under review that is no longer pending", { status: "approved" }, true, []],
])("%s offers only its own actions", (_, fields, reviewing, labels) => {
  render(<MemoryDetailPanel memory={{ ...base, ...fields }} projectNameById={new Map()} reviewing={reviewing} contextId="t" onActed={() => {}} onClose={() => {}} />);
  expect(buttons().filter((b) => b !== "")).toEqual(labels);
  expect(screen.getByText(/removed · gone-pro/)).toBeInTheDocument();
});

it("runs an action in the memory's context; a failure is a toast and the panel stays", async () => {
  const onActed = vi.fn();
  fake.answer("memory", { code: 2, stderr: "" });
  render(<MemoryDetailPanel memory={base} projectNameById={new Map()} reviewing={false} contextId="t" onActed={onActed} onClose={() => {}} />);
  fireEvent.click(screen.getByRole("button", { name: "Unpin" }));
  await waitFor(() => expect(getToasts().map((t) => t.message)).toContain("memory unpin failed (exit 2)"));
  expect(onActed).not.toHaveBeenCalled();
  fake.answer("memory", printed({ id: "m1" }));
  fireEvent.click(screen.getByRole("button", { name: "Good" }));
  await waitFor(() => expect(onActed).toHaveBeenCalled());
  expect(getToasts().map((t) => t.message)).toContain("Memory rated");
  expect(fake.last()).toMatchObject({ args: ["rate", "m1", "--signal", "1"], contextId: "t" });
});
