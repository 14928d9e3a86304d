import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { SequenceSpec } from "../../services/sequence/records";
import { cloneWithoutDescriptionText } from "../../services/sequence/design";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { CloneSequenceForm } from "./CloneSequenceForm";
import { NewSequenceForm } from "./NewSequenceForm";
import type { MutationReport } from "./SpecEditorPanel";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("sequence", {});
});
afterEach(() => restore());

// The fields by id: each label also holds its hint.
const field = (id: string) => {
  const element = document.getElementById(id);
  if (!element) throw new Error(`no field ${id}`);
  return element;
};
const project = { id: "p1", name: "Board", slug: "board", root: "/src/board", codeIndexable: true };

describe("NewSequenceForm", () => {
  function show() {
    const reports: MutationReport[] = [];
    render(
      <NewSequenceForm
        choice={{ projects: [project], nameById: new Map([["p1", "Board"]]), contextOfProject: new Map([["p1", "c1"]]) }}
        builtinNames={new Set()}
        onClose={() => undefined}
        onCreated={(r) => reports.push(r)}
      />,
    );
    return reports;
  }

  it("creates a trimmed name into the chosen project with its context", async () => {
    const reports = show();
    fireEvent.change(field("new-sequence-name"), { target: { value: "  nightly  " } });
    fireEvent.change(field("new-sequence-scope"), { target: { value: "p1" } });
    fireEvent.click(screen.getByRole("button", { name: "Create sequence" }));
    const scope = { kind: "project", projectId: "p1", contextId: "c1" };
    await waitFor(() => expect(reports).toEqual([{ select: { name: "nightly", scope } }]));
    expect(fake.last()).toMatchObject({ args: ["create", "nightly", "--project", "p1", "--file", expect.any(String)], contextId: "c1" });
  });

  it("refuses a name starting with a hyphen before any program runs", () => {
    show();
    fireEvent.change(field("new-sequence-name"), { target: { value: "-nightly" } });
    fireEvent.click(screen.getByRole("button", { name: "Create sequence" }));
    expect(screen.getByText("A name may hold letters, digits, '.', '_' and '-', starting with a letter or digit.")).toBeInTheDocument();
    expect(fake.calls).toEqual([]);
  });
});

describe("CloneSequenceForm", () => {
  const spec: SequenceSpec = { name: "nightly", entry: "a", parallelism: "serial", version: 1, steps: [], origin: { kind: "global", path: "/h/n.yaml" } };
  function show() {
    const reports: MutationReport[] = [];
    render(<CloneSequenceForm spec={spec} contextId={null} builtinNames={new Set()} onClose={() => undefined} onCloned={(r) => reports.push(r)} />);
    return reports;
  }

  it("asks for a description before cloning and shows an old program's missing flag as the form error", async () => {
    show();
    expect(field("clone-name")).toHaveValue("nightly-copy");
    fireEvent.click(screen.getByRole("button", { name: "Clone sequence" }));
    expect(screen.getByText("A description is required: the copy does not inherit the original’s.")).toBeInTheDocument();
    expect(fake.calls).toEqual([]);
    fake.answer("sequence", { code: 64, stderr: "unknown flag --description" });
    fireEvent.change(field("clone-description"), { target: { value: "For weekends" } });
    fireEvent.click(screen.getByRole("button", { name: "Clone sequence" }));
    expect(await screen.findByText(cloneWithoutDescriptionText)).toBeInTheDocument();
  });

  it("reports the copy for selection in the same scope", async () => {
    const reports = show();
    fireEvent.change(field("clone-description"), { target: { value: " For weekends " } });
    fireEvent.click(screen.getByRole("button", { name: "Clone sequence" }));
    await waitFor(() => expect(reports).toEqual([{ select: { name: "nightly-copy", scope: { kind: "global" } } }]));
    expect(fake.last()?.args).toEqual(["clone", "nightly", "nightly-copy", "--description", "For weekends"]);
  });
});

