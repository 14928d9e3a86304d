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
