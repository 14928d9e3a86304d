import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Activity } from "react";
import { afterEach, beforeEach } from "vitest";
import type { Project } from "../../services/projects/client";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { RunLauncher } from "./RunLauncher";

vi.setConfig({ testTimeout: 15_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  restore();
  vi.restoreAllMocks();
});

const spec = { name: "notes", version: 1, entry: "draft", parallelism: "serial", steps: [{ name: "draft", kind: "worker", routes: [] }] };
const projects = [{ id: "p1", name: "Board", slug: "board", root: "/src/board", codeIndexable: false }] as Project[];

const noContexts = { projects, projectLabels: new Map([["p1", "Board"]]), contextOfProject: new Map<string, string | null>([["p1", null]]) };

function script() {
  fake.on("sequence", ({ args }) => {
    if (args[0] === "list") return printed([spec]);
    if (args[0] === "settings") return printed({ globalWorkingDir: "/scratch" });
    if (args[0] === "run") return printed({ id: "r1234567-0000" });
    return printed({});
  });
  fake.on("worker", () => printed({}));
}

async function fill(input: string) {
  script();
  const onStarted = vi.fn();
  render(<RunLauncher seed={null} {...noContexts} selectedContextId={null} onClose={() => {}} onStarted={onStarted} />);
  await screen.findByRole("option", { name: "notes" });
  fireEvent.change(screen.getByRole("combobox", { name: /^Sequence/ }), { target: { value: "notes" } });
  await waitFor(() => expect(screen.getByPlaceholderText("/absolute/path/to/repo")).toHaveValue("/scratch"));
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: input } });
  return onStarted;
}

const runCalls = () => fake.argsOf("sequence").filter((a) => a[0] === "run");

test("an input too long for one program argument is refused before anything runs", async () => {
  const onStarted = await fill(JSON.stringify({ topic: "x".repeat(31_000) }));
  fireEvent.click(screen.getByRole("button", { name: "Start run" }));
  expect(await screen.findByText(/^The run input is 31012 characters long; the limit is 30000/)).toBeInTheDocument();
  expect(runCalls()).toEqual([]);
  expect(onStarted).not.toHaveBeenCalled();
});

test("the input travels as one argument, and a chosen project roots the run instead of the typed folder", async () => {
  const onStarted = await fill('{"topic": "a; rm -rf / \\"quoted\\""}');
  fireEvent.change(screen.getByRole("combobox", { name: /^Project/ }), { target: { value: "p1" } });
  await waitFor(() => expect(screen.getByPlaceholderText("/absolute/path/to/repo")).toBeDisabled());
  fireEvent.change(screen.getByRole("combobox", { name: /^Sequence/ }), { target: { value: "notes" } });
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "a; rm -rf / \\"quoted\\""}' } });
  fireEvent.click(screen.getByRole("button", { name: "Start run" }));
  await waitFor(() => expect(onStarted).toHaveBeenCalledWith("r1234567-0000"));
  expect(runCalls()).toEqual([["run", "notes", "--input", '{"topic":"a; rm -rf / \\"quoted\\""}', "--project", "p1"]]);
});

test("a relative run directory is refused with the rule's text", async () => {
  await fill("{}");
  fireEvent.change(screen.getByPlaceholderText("/absolute/path/to/repo"), { target: { value: "src/board" } });
  fireEvent.click(screen.getByRole("button", { name: "Start run" }));
  expect(await screen.findByText("The run directory must be an absolute path (got src/board).")).toBeInTheDocument();
  expect(runCalls()).toEqual([]);
});

describe("projects of several contexts", () => {
  const both = [...projects, { id: "p9", name: "Ledger", slug: "ledger", root: "/src/ledger", codeIndexable: false }] as Project[];
  const launcher = (onStarted = vi.fn()) =>
    render(
      <RunLauncher
        seed={null}
        projects={both}
        projectLabels={new Map([["p1", "Board · Personal"], ["p9", "Ledger · Ops"]])}
        contextOfProject={new Map([["p1", "ctx-me"], ["p9", "ctx-ops"]])}
        selectedContextId={null}
        onClose={() => {}}
        onStarted={onStarted}
      />,
    );

  test("a project of another context is offered by its label, listed and started in its own context", async () => {
    script();
    const onStarted = vi.fn();
    launcher(onStarted);
    fireEvent.change(await screen.findByRole("combobox", { name: /^Project/ }), { target: { value: "p9" } });
    expect(screen.getByRole("option", { name: "Ledger · Ops" })).toBeInTheDocument();
    await waitFor(() => expect(fake.argsOf("sequence")).toContainEqual(["list", "--project", "p9", "--context", "ctx-ops"]));
    fireEvent.change(await screen.findByRole("combobox", { name: /^Sequence/ }), { target: { value: "notes" } });
    fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: "{}" } });
    fireEvent.click(screen.getByRole("button", { name: "Start run" }));
    await waitFor(() => expect(onStarted).toHaveBeenCalled());
    expect(runCalls()).toEqual([["run", "notes", "--input", "{}", "--project", "p9", "--context", "ctx-ops"]]);
  });
});

test("a failed sequence list shows the failure in the console's words", async () => {
  fake.on("sequence", ({ args }) => (args[0] === "list" ? { code: 2, stderr: "registry locked\nat line 3" } : printed({})));
  fake.on("worker", () => printed({}));
  render(<RunLauncher seed={null} {...noContexts} selectedContextId={null} onClose={() => {}} onStarted={() => {}} />);
  expect(await screen.findByText("Listing sequences failed")).toBeInTheDocument();
});

test.each([
  ["an array", [1, 2], "[\n  1,\n  2\n]"],
  ["a text", "write the notes", '"write the notes"'],
])("a seed input that is %s is the form's first value, not an empty object", async (_, input, text) => {
  script();
  render(<RunLauncher seed={{ sequence: "notes", input }} {...noContexts} selectedContextId={null} onClose={() => {}} onStarted={() => {}} />);
  await screen.findByRole("option", { name: "notes" });
  await waitFor(() => expect(screen.getByLabelText("Sequence input (JSON)")).toHaveValue(text));
});

test("text typed before the sequence's definition lands stays, and the definition's form is offered beside it", async () => {
  const described = { ...spec, inputJsonSchema: { type: "object", properties: { topic: { type: "string" } } } };
  let land: () => void = () => {};
  const listed = new Promise<void>((r) => (land = r));
  fake.on("sequence", async ({ args }) => {
    if (args[0] === "list") return listed.then(() => printed([described]));
    if (args[0] === "settings") return printed({ globalWorkingDir: "/scratch" });
    return printed({ id: "r1234567-0000" });
  });
  fake.on("worker", () => printed({}));
  const onStarted = vi.fn();
  render(<RunLauncher seed={{ sequence: "notes" }} {...noContexts} selectedContextId={null} onClose={() => {}} onStarted={onStarted} />);
  fireEvent.change(await screen.findByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "typed early"}' } });
  land();
  expect(await screen.findByRole("checkbox", { name: "Raw JSON" })).toBeChecked();
  expect(screen.getByLabelText("Sequence input (JSON)")).toHaveValue('{"topic": "typed early"}');
  fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
  expect(screen.getByRole("textbox", { name: /^topic/ })).toHaveValue("typed early");
  fireEvent.click(screen.getByRole("button", { name: "Start run" }));
  await waitFor(() => expect(onStarted).toHaveBeenCalled());
  expect(runCalls()[0]?.slice(0, 4)).toEqual(["run", "notes", "--input", '{"topic":"typed early"}']);
});

test("hidden and shown again, the launcher starts the run with the input and folder it shows", async () => {
  script();
  const tree = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <RunLauncher seed={null} {...noContexts} selectedContextId={null} onClose={() => {}} onStarted={() => {}} />
    </Activity>
  );
  const view = render(tree("visible"));
  await screen.findByRole("option", { name: "notes" });
  fireEvent.change(screen.getByRole("combobox", { name: /^Sequence/ }), { target: { value: "notes" } });
  const folder = screen.getByPlaceholderText("/absolute/path/to/repo");
  await waitFor(() => expect(folder).toHaveValue("/scratch"));
  fireEvent.change(folder, { target: { value: "" } });
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "typed"}' } });
  view.rerender(tree("hidden"));
  view.rerender(tree("visible"));
  await act(async () => {});
  expect(folder).toHaveValue("");
  fireEvent.click(screen.getByRole("button", { name: "Start run" }));
  await waitFor(() => expect(runCalls()).toHaveLength(1));
  expect(runCalls()[0]).toEqual(["run", "notes", "--input", '{"topic":"typed"}']);
});
