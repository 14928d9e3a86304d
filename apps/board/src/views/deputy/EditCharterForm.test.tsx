import { fireEvent, render, screen } from "@testing-library/react";
import { Activity } from "react";
import { ok } from "../../bridge/result";
import { charterPresets } from "../../services/deputy/records";
import type { DeputyDeps } from "./deps";
import { EditCharterForm } from "./EditCharterForm";
import { deputyInstance } from "./testing/instance";

const instance = deputyInstance({ goal: "Ship it", charter: { ...charterPresets["check-with-me"], merges: "merge" } });

const mount = () => {
  const edit = vi.fn(async () => ok(instance));
  const onSaved = vi.fn();
  const deps = { edit } as unknown as DeputyDeps;
  render(<EditCharterForm instance={instance} deps={deps} onSaved={onSaved} onCancel={() => {}} />);
  return { edit, onSaved };
};

it("refuses to save when neither the goal nor the charter changed", () => {
  const { edit } = mount();
  fireEvent.change(screen.getByLabelText("Goal"), { target: { value: "  Ship it " } });
  fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
  expect(screen.getByText("Nothing to save.")).toBeInTheDocument();
  expect(edit).not.toHaveBeenCalled();
});

it("sends the trimmed new goal and only the charter fields that changed", async () => {
  const { edit, onSaved } = mount();
  expect(screen.getByLabelText("Merges")).toHaveValue("merge");
  fireEvent.change(screen.getByLabelText("Goal"), { target: { value: " Ship it today " } });
  fireEvent.change(screen.getByLabelText("Retries"), { target: { value: "auto" } });
  fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
  await vi.waitFor(() => expect(onSaved).toHaveBeenCalled());
  expect(edit).toHaveBeenCalledWith("inst-1", { goal: "Ship it today", charterArgs: ["--retries", "auto"] });
});

it("keeps a charter field's text typed before its blur when the view is hidden and shown again", () => {
  const edit = vi.fn(async () => ok(instance));
  const deps = { edit } as unknown as DeputyDeps;
  const tree = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <EditCharterForm instance={instance} deps={deps} onSaved={async () => {}} onCancel={() => {}} />
    </Activity>
  );
  const view = render(tree("visible"));
  fireEvent.change(screen.getByLabelText("Decision model"), { target: { value: "half-typed" } });
  view.rerender(tree("hidden"));
  view.rerender(tree("visible"));
  expect(screen.getByLabelText("Decision model")).toHaveValue("half-typed");
});
