// A CodeMirror editor over a YAML text; every edit reports the whole text.
import { useEffect, useRef } from "react";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { yaml } from "@codemirror/lang-yaml";
import { Annotation, Compartment, EditorState } from "@codemirror/state";
import { EditorView, keymap, lineNumbers } from "@codemirror/view";

// Marks the transactions that carry a new value from the props.
const fromProps = Annotation.define<boolean>();

const boardTheme = EditorView.theme({
  "&": { color: "var(--text)", backgroundColor: "var(--surface)", fontSize: "var(--text-xs)", height: "100%" },
  "&.cm-focused": { outline: "none" },
  ".cm-content": { fontFamily: "var(--font-mono)", caretColor: "var(--accent)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--accent)" },
  ".cm-gutters": { backgroundColor: "var(--surface2)", color: "var(--text-dim)", border: "none" },
  ".cm-activeLine": { backgroundColor: "var(--bg-active)" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection": { backgroundColor: "var(--accent-tint)" },
  ".cm-scroller": { overflow: "auto" },
});

export interface YamlEditorProps {
  value: string;
  onChange: (text: string) => void;
  readOnly?: boolean;
  label: string;
}

// Hidden, the editor's DOM stays on the page; unmounted, it leaves, and the editor goes with it.
function destroyOnceGone(editor: EditorView): void {
  setTimeout(() => {
    if (!editor.dom.isConnected) editor.destroy();
  }, 0);
}

export function YamlEditor({ value, onChange, readOnly = false, label }: YamlEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const readOnlyPart = useRef(new Compartment());
  const labelPart = useRef(new Compartment());
  const latestChange = useRef(onChange);
  latestChange.current = onChange;

  // The editor outlives the view being hidden (its effects torn down, its DOM kept): text,
  // undo history, selection and scroll place are there when it is shown again. It is
  // destroyed once its DOM has left the page.
  const scrollTop = useRef(0);
  useEffect(() => {
    if (!host.current) return;
    const kept = view.current;
    if (kept !== null && host.current.contains(kept.dom)) {
      kept.scrollDOM.scrollTop = scrollTop.current;
      return () => destroyOnceGone(kept);
    }
    const editor = new EditorView({
      parent: host.current,
      state: EditorState.create({
        doc: value,
        extensions: [
          lineNumbers(),
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          yaml(),
          EditorView.lineWrapping,
          boardTheme,
          readOnlyPart.current.of([EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)]),
          // Keyboard users reach (and scroll) the text even while it is read-only.
          labelPart.current.of(EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0" })),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged || update.transactions.some((t) => t.annotation(fromProps))) return;
            latestChange.current(update.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = editor;
    editor.scrollDOM.addEventListener("scroll", () => (scrollTop.current = editor.scrollDOM.scrollTop));
    return () => destroyOnceGone(editor);
    // The editor is made once; later values and modes are applied in place below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const editor = view.current;
    if (!editor || editor.state.doc.toString() === value) return;
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: value }, annotations: fromProps.of(true) });
  }, [value]);

  useEffect(() => {
    view.current?.dispatch({
      effects: readOnlyPart.current.reconfigure([EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)]),
    });
  }, [readOnly]);

  // The name follows the draft's own name as it is edited.
  useEffect(() => {
    view.current?.dispatch({ effects: labelPart.current.reconfigure(EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0" })) });
  }, [label]);

  return <div ref={host} className="h-full min-h-0 overflow-hidden rounded border border-border" data-testid="yaml-editor" />;
}
