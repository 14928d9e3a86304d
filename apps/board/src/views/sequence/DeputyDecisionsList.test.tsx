import { act, render, screen, waitFor } from "@testing-library/react";
import { Activity } from "react";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { DeputyDecisionsList } from "./DeputyDecisionsList";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

test("reads the decisions a few programs at a time, and not again when the run detail is shown again", async () => {
  const ends: (() => void)[] = [];
  fake.on("deputy", () => new Promise((resolve) => ends.push(() => resolve({ code: 2, stderr: "ledger locked\n" }))));
  const ids = Array.from({ length: 9 }, (_, i) => `decision${i}-0000`);
  const List = ({ shown }: { shown: boolean }) => (
    <Activity mode={shown ? "visible" : "hidden"}>
      <DeputyDecisionsList ids={ids} />
    </Activity>
  );
  const view = render(<List shown />);
  await waitFor(() => expect(ends).toHaveLength(4));
  await act(async () => {
    for (let i = 0; i < 20 && ends.length < 9; i++) {
      for (const end of ends.splice(0)) end();
      await new Promise((r) => setTimeout(r, 0));
    }
  });
  await waitFor(() => expect(fake.calls).toHaveLength(9));
  for (const end of ends.splice(0)) end();
  await waitFor(() => expect(screen.getAllByText(/ledger unavailable$/)).toHaveLength(9));
  expect(fake.calls.map((c) => c.args[1])).toEqual(ids);
  view.rerender(<List shown={false} />);
  view.rerender(<List shown />);
  await act(async () => {});
  expect(fake.calls).toHaveLength(9);
});

test("a longer list reads only its new decision; the lines already read keep their text meanwhile", async () => {
  const decision = (id: string, verdict: string) => printed({ id, instanceId: "d-1", verdict, reasoning: "r", createdAt: "2026-01-01T00:00:00Z", subject: {}, action: { kind: "ack-gate" } });
  const later: (() => void)[] = [];
  fake.on("deputy", ({ args }) =>
    args[1] === "decision2-0000" ? new Promise((resolve) => later.push(() => resolve(decision(args[1]!, "stop")))) : decision(args[1]!, "go"),
  );
  const lines = () => screen.getAllByRole("listitem").map((l) => l.textContent);
  const view = render(<DeputyDecisionsList ids={["decision1-0000"]} />);
  await waitFor(() => expect(lines()).toEqual(["Decided by Deputy: go because r"]));
  view.rerender(<DeputyDecisionsList ids={["decision1-0000", "decision2-0000"]} />);
  await waitFor(() => expect(later).toHaveLength(1));
  expect(lines()).toEqual(["Decided by Deputy: go because r", "Decided by Deputy (decision decision)"]);
  await act(async () => later[0]!());
  await waitFor(() => expect(lines()).toEqual(["Decided by Deputy: go because r", "Decided by Deputy: stop because r"]));
  expect(fake.calls.map((c) => c.args[1])).toEqual(["decision1-0000", "decision2-0000"]);
});
