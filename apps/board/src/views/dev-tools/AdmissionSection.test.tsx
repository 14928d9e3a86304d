import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ok } from "../../bridge/result";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import { AdmissionSection, type AdmissionOperations } from "./AdmissionSection";

test("an older admission read never lands over a newer one: a paused daemon is not shown admitting", async () => {
  let paused = false;
  // Each read answers what was true when it started, when the test lets it.
  const out: (() => void)[] = [];
  const ops: AdmissionOperations = {
    health: () => {
      const then: DispatchHealth = { running: true, pid: 1, backendPid: null, admissionPaused: paused };
      return new Promise((resolve) => out.push(() => resolve(ok(then))));
    },
    quiescence: async () => ({ quiet: true, blockers: [] }),
    pause: () => Promise.reject(new Error("not used")),
    resume: () => Promise.reject(new Error("not used")),
  };
  render(<AdmissionSection ops={ops} />);
  await act(async () => out.shift()!());
  expect(await screen.findByRole("button", { name: "Pause admission" })).toBeInTheDocument();
  await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
  paused = true;
  await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
  // The newest read out answers first, the older after it.
  while (out.length > 0) await act(async () => out.pop()!());
  expect(await screen.findByRole("button", { name: "Resume admission" })).toBeEnabled();
  expect(screen.getByText(/^Admission is paused\./)).toBeInTheDocument();
});
