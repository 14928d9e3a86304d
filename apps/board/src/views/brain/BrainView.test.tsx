import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Activity } from "react";
import { installFakeRunner, printed, written, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { BrainView } from "./BrainView";
import { brainMemory, brainResult } from "./test-search";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("project", printed([]));
  fake.answer("brain", written(brainResult));
  fake.answer("memory", written(brainMemory));
});
afterEach(() => restore());

const view = () =>
  render(
    <NavigationProvider navigate={vi.fn()} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <BrainView />
    </NavigationProvider>,
  );
const searches = () => fake.argsOf("brain");
const type = (value: string) => fireEvent.change(screen.getByRole("searchbox"), { target: { value } });

test("quick typing runs one search; clearing returns to idle without another", async () => {
  view();
  type("bo");
  type("boa");
  type("board");
  expect(await screen.findByText("partial result, 2 sources skipped: library (index offline); code (not indexed)")).toBeTruthy();
  expect(searches()).toEqual([["search", "--query", "board"]]);
  type("  ");
  expect(await screen.findByText("Type to search.")).toBeTruthy();
  await new Promise((r) => setTimeout(r, 400));
  expect(searches()).toHaveLength(1);
  // The same text typed again is a new search, not the old results shown as new.
  fake.answer("brain", written({ ...brainResult, partial: false, errors: [] }));
  type("board");
  await waitFor(() => expect(searches()).toHaveLength(2));
  expect(await screen.findByText("Run the board tests.")).toBeTruthy();
  expect(screen.queryByText(/^partial result/)).toBeNull();
});

test("a memory hit opens in the detail pane; a failed search shows its error", async () => {
  view();
  type("board");
  fireEvent.click(await screen.findByTitle("Open detail"));
  expect(await screen.findByText("Run the board tests.", { selector: "pre" })).toBeTruthy();
  expect(fake.argsOf("memory")).toEqual([["get", "m1"]]);
  fake.answer("brain", { code: 2, stderr: "brain index locked\n" });
  type("boards");
  expect(await screen.findByText(/^brain search failed, /)).toBeTruthy();
  await waitFor(() => expect(screen.queryByText("Run the board tests.", { selector: "pre" })).toBeNull());
});

test("the view hidden and shown again keeps the open hit and does not search again", async () => {
  const tree = (mode: "visible" | "hidden") => (
    <NavigationProvider navigate={vi.fn()} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <Activity mode={mode}>
        <BrainView />
      </Activity>
    </NavigationProvider>
  );
  const { rerender } = render(tree("visible"));
  type("board");
  fireEvent.click(await screen.findByTitle("Open detail"));
  const detail = await screen.findByText("Run the board tests.", { selector: "pre" });
  rerender(tree("hidden"));
  await act(async () => {});
  rerender(tree("visible"));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(detail.isConnected).toBe(true);
  expect(searches()).toHaveLength(1);
  expect(screen.getByRole("searchbox")).toHaveValue("board");
  expect(screen.queryByText(/^memory get failed/)).toBeNull();

  // The open memory is read again when shown: a failed read keeps it, and says so beside it.
  fake.answer("memory", { code: 2, stderr: "memory store locked\n" });
  rerender(tree("hidden"));
  await act(async () => {});
  rerender(tree("visible"));
  expect(await screen.findByText(/^memory get failed, .*memory store locked.*; showing the last good read$/)).toBeTruthy();
  expect(detail.isConnected).toBe(true);
});

test("the read-only badge names only the apps this screen reads", () => {
  view();
  expect(screen.getByText("Read-only").closest("[title]")).toHaveAttribute("title", "This screen only reads: brain, directives");
});
