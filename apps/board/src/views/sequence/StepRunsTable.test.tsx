import { render, screen } from "@testing-library/react";
import type { StepRun } from "../../services/sequence/records";
import { StepRunsTable } from "./StepRunsTable";

const step = (output: unknown): StepRun =>
  ({ id: "s1", stepName: "build", attempt: 1, kind: "worker", status: "succeeded", finishedAt: null, output, error: null, dispatchJobId: null }) as StepRun;

test.each([
  ["a warning shows in yellow under its step", { warning: "disk nearly full" }, ["disk nearly full"]],
  ["a blank warning shows nothing", { warning: " \n\t" }, []],
  ["a warning that is not text shows nothing", { warning: 3 }, []],
])("%s", (_, output, lines) => {
  render(<StepRunsTable steps={[step(output)]} formatTime={String} onOpenJob={() => {}} />);
  const rows = screen.getAllByRole("row");
  expect(rows).toHaveLength(2 + lines.length);
  expect([...document.querySelectorAll("tbody .text-yellow")].map((e) => e.textContent)).toEqual(lines);
});

test("a run of 2,000 step runs draws those in the box, each with the notes under it", async () => {
  const { testLayout } = await import("../../ui/testing/layout");
  testLayout.viewport = 400;
  testLayout.rowAt = (i) => (i % 2 === 0 ? 60 : 30);
  const steps = Array.from({ length: 2000 }, (_, i) => ({ ...step(i % 2 === 0 ? { warning: `warning ${i}` } : null), id: `s${i}`, stepName: `step ${i}` }));
  render(<StepRunsTable steps={steps} formatTime={String} onOpenJob={() => {}} />);
  const drawn = screen.getAllByText(/^step \d+$/);
  expect(drawn.length).toBeGreaterThan(5);
  expect(drawn.length).toBeLessThan(40);
  // A step's note is drawn with it, in the same measured body.
  const first = screen.getByText("step 0").closest("tbody")!;
  expect(first).toHaveTextContent("warning 0");
  expect(first).toHaveAttribute("data-row-index", "0");
});
