// Every view and its panels through a re-show, a refresh, a failed refresh and
// Escape in each field: what the operator owns stays as it was.
import { redo, undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { act, fireEvent, screen } from "@testing-library/react";
import { viewRegistry } from "./registry";
import { reshowTable, type ReshowRow } from "./testing/reshow";
import type { ReadsWorld } from "./testing/view-reads";
import {
  brain,
  codeIndex,
  deputy,
  dispatch,
  foreman,
  ideas,
  library,
  memory,
  messaging,
  projects,
  schedulerHistory,
  schedulerList,
  sequence,
  sequenceDesign,
  sequenceDesignContexts,
  settings,
  usage,
} from "./testing/view-worlds";

vi.setConfig({ testTimeout: 30_000 });

const press = (name: string | RegExp) => async (world: ReadsWorld) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await world.settle();
};

const clickText = (text: string) => async (world: ReadsWorld) => {
  fireEvent.click(screen.getAllByText(text)[0]!);
  await world.settle();
};

const afterReload = ["a refresh with the same answers", "a failed refresh", "Escape"];

const openEditor = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement) as EditorView;

/** Opens the sequence and types into its YAML editor as the operator does (an edit the undo history keeps). */
const editSequence = async (world: ReadsWorld) => {
  await clickText("nightly-triage")(world);
  const editor = openEditor();
  act(() => editor.dispatch({ changes: { from: editor.state.doc.length, insert: "# half an edit\n" }, userEvent: "input.type" }));
  await world.settle();
};


// One row per view and panel, by the view's registry id.
const rows: (ReshowRow & { id: string })[] = [
  { id: "foreman", view: "Foreman, a service's detail", world: foreman },
  { id: "scheduler", view: "Scheduler, a schedule's detail", world: schedulerList },
  { id: "scheduler", view: "Scheduler, its history", world: schedulerHistory },
  {
    id: "deputy",
    view: "Deputy, the goal and charter form",
    world: deputy,
    // The harness types letters into number fields; leaving one (focus moves on to Escape the next) puts a refused text back.
    resets: ["field send-backs per run", "field USD, empty for none", "field empty for none", "field ISO 8601, empty for none"].map((entry) => ({
      entry,
      steps: ["Escape"],
      why: "a refused number or date falls back to the effective value on leaving its field",
    })),
  },
  { id: "sequence", view: "Sequence, the launcher", world: sequence },
  { id: "sequence", view: "Sequence, a run's detail", world: sequence, open: clickText("Run aaaa1111") },
  { id: "dispatch", view: "Dispatch, a job's detail", world: dispatch },
  { id: "dispatch", view: "Dispatch, New task", world: dispatch, open: press("New task") },
  {
    id: "memory",
    view: "Memory, a memory's detail",
    world: memory,
    // Its refresh is the Refresh button, a reload, and every reload closes the detail.
    resets: ["chosen tr", "open div"].map((entry) => ({ entry, steps: afterReload, why: "every reload closes the detail" })),
  },
  { id: "library", view: "Library, a new document", world: library },
  { id: "ideas", view: "Ideas, the composer", world: ideas },
  {
    id: "ideas",
    view: "Ideas, the composer under the idea form",
    world: ideas,
    open: async (world) => {
      fireEvent.click(screen.getByLabelText("Select: Cache the context list"));
      await world.settle();
    },
    // The list's filters and the selection stay: the one idea stays selected, so the composer holds its fields.
    untouched: ["Select", "Project", "Filter by text", "Status", "Kind", "Sort"],
    resets: [
      {
        entry: "focus",
        steps: ["New idea in its place, then cancelled"],
        why: "a form standing in the pane and closed leaves the focus on the pane",
      },
    ],
    steps: [
      {
        step: "New idea in its place, then cancelled",
        run: async (world) => {
          await press("New idea")(world);
          await press("Cancel")(world);
        },
      },
    ],
  },
  { id: "sequence-design", view: "Sequence Design, a new sequence", world: sequenceDesign },
  { id: "sequence-design", view: "Sequence Design, the designer on a sequence", world: sequenceDesign, open: clickText("nightly-triage") },
  { id: "sequence-design", view: "Sequence Design, author with agent", world: sequenceDesign, open: press("Author with agent") },
  {
    id: "sequence-design",
    view: "Sequence Design, the editor on a sequence whose context fails over a switch",
    world: sequenceDesignContexts,
    open: editSequence,
    // All contexts stay chosen: the read is the fan-out in which one context fails.
    untouched: ["Context"],
    steps: [
      {
        step: "its context failing while the view was hidden",
        run: async (world, reshow) => {
          world.failingContext = "t";
          await reshow();
          expect(screen.getByText(/^Atlas: not refreshed, showing its last rows: /)).toBeInTheDocument();
          world.failingContext = null;
        },
      },
    ],
  },
  {
    id: "sequence-design",
    view: "Sequence Design, the YAML editor's undo after a switch",
    world: sequenceDesign,
    open: editSequence,
    steps: [
      {
        step: "undo and redo after the view was hidden",
        run: async (world, reshow) => {
          await reshow();
          const editor = openEditor();
          const edited = editor.state.doc.toString();
          act(() => void undo(editor));
          expect(editor.state.doc.toString()).not.toBe(edited);
          act(() => void redo(editor));
          await world.settle();
        },
      },
    ],
  },
  { id: "projects", view: "Projects, a project's editor", world: projects },
  { id: "messaging", view: "Messaging, a message's detail", world: messaging },
  { id: "usage", view: "Usage", world: usage, open: async () => {} },
  { id: "brain", view: "Brain, a search", world: brain },
  { id: "code-index", view: "Code Index", world: codeIndex, open: async () => {} },
  {
    id: "settings",
    view: "Settings, a setting's detail",
    world: settings,
    // Refresh is pressed from its button; the placeholder table stands in the list's and the detail's place meanwhile.
    resets: [
      { entry: "focus", steps: afterReload.slice(0, 2), why: "each load shows a placeholder table in place of the list and the detail" },
      // Every app fails: the list is left alone on screen; the detail, with the draft kept, comes back with the setting.
      { entry: "field Concurrent workers", steps: ["a failed refresh"], why: "a selected setting whose app fails to load leaves the list alone" },
    ],
  },
];

// Views without a fake world yet; each needs one before it can join the table.
const withoutWorld: Record<string, string> = {
  "dev-tools": "a development-only view",
};

test("every registered view has a row or says why it has none", () => {
  const covered = new Set([...rows.map((r) => r.id), ...Object.keys(withoutWorld)]);
  expect(viewRegistry.map((v) => v.id).filter((id) => !covered.has(id))).toEqual([]);
});

reshowTable(rows);
