import { act, render } from "@testing-library/react";
import { redo, undo } from "@codemirror/commands";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { Activity, useState } from "react";
import { YamlEditor } from "./YamlEditor";

function Editing({ initial }: { initial: string }) {
  const [text, setText] = useState(initial);
  return <YamlEditor value={text} onChange={setText} label="sequence source" />;
}

const editorOf = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement) as EditorView;
const type = (editor: EditorView, text: string) =>
  act(() => editor.dispatch({ changes: { from: editor.state.doc.length, insert: text }, userEvent: "input.type", selection: EditorSelection.cursor(editor.state.doc.length + text.length) }));

test("hidden and shown again, the editor keeps its text, undo history, selection and scroll place; unmounted, it is destroyed", async () => {
  const tree = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <Editing initial={"name: nightly\n"} />
    </Activity>
  );
  const view = render(tree("visible"));
  const editor = editorOf();
  type(editor, "steps: []\n");
  act(() => editor.dispatch({ selection: EditorSelection.range(0, 4) }));
  editor.scrollDOM.scrollTop = 40;
  editor.scrollDOM.dispatchEvent(new Event("scroll"));

  view.rerender(tree("hidden"));
  await act(async () => {});
  editor.scrollDOM.scrollTop = 0; // a box that is not drawn loses its scroll place
  view.rerender(tree("visible"));
  await act(async () => {});

  expect(editorOf()).toBe(editor);
  expect(editor.state.doc.toString()).toBe("name: nightly\nsteps: []\n");
  expect(editor.state.selection.main).toMatchObject({ from: 0, to: 4 });
  expect(editor.scrollDOM.scrollTop).toBe(40);
  act(() => void undo(editor));
  expect(editor.state.doc.toString()).toBe("name: nightly\n");
  act(() => void redo(editor));
  expect(editor.state.doc.toString()).toBe("name: nightly\nsteps: []\n");

  const destroy = vi.spyOn(editor, "destroy");
  view.unmount();
  await act(() => new Promise((r) => setTimeout(r, 0)));
  expect(destroy).toHaveBeenCalledTimes(1);
});
