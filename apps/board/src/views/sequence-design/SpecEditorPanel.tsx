// One catalogue row's source in the editor, with validate, save, clone and delete.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { failWith, ok, type Result } from "../../bridge/result";
import type { ContextId } from "../../contexts/types";
import { deleteSequence, readSequenceSource, validateSequence } from "../../services/sequence/design";
import type { SequenceSpec } from "../../services/sequence/records";
import { Button } from "../../ui/Button";
import { DetailHeader } from "../../ui/DetailHeader";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { EmptyState } from "../../ui/EmptyState";
import { toastError, toastSuccess, toastWarning } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { validateThenSave, type SaveOutcome } from "./actions";
import type { AuthoringChat, TurnResult } from "./authoring/ChatTab";
import { findExistingDraft, type DraftHandle, type DraftStore } from "./authoring/draft-store";
import type { Verdict } from "./authoring/prompt";
import { CloneSequenceForm } from "./CloneSequenceForm";
import { EditorTabs } from "./EditorTabs";
import { useReportUnsaved } from "../../ui/report-unsaved";
import {
  clonePermission,
  deletePermission,
  draftLabel,
  editPermission,
  isBuiltin,
  isDirty,
  originDir,
  originLabel,
  originOf,
  originPath,
  scopeOfOrigin,
  stripStagedPaths,
  verdictFor,
  type EditorDraft,
  type SpecScope,
  type TextVerdict,
} from "./model";

/** What the editor runs: a validation or a save of the text it was given, or the deletion. */
type EditorRun = { verb: "validate"; text: string } | { verb: "save"; text: string } | { verb: "delete" };
type EditorAnswer =
  | { verb: "validate"; message: string | null }
  | { verb: "save"; outcome: SaveOutcome }
  | { verb: "delete"; notice: string; refusal?: undefined }
  | { verb: "delete"; refusal: string };

/** What a mutation asks of the designer: select a row again, or clear the selection. */
export type MutationReport = { select: { name: string; scope: SpecScope } | null };

export interface SpecEditorPanelProps {
  spec: SequenceSpec;
  contextId: ContextId;
  builtinNames: ReadonlySet<string>;
  store: DraftStore;
  onClose: () => void;
  /** Reads the catalogue again; a promise keeps what asked for it busy until it lands. */
  onMutated: (report: MutationReport) => unknown;
  /** Whether the editor holds text not saved, each time that changes. */
  onUnsavedChange?: (unsaved: boolean) => void;
}

type Source = { kind: "loading" } | { kind: "missing"; message: string } | { kind: "ready" };

// The context a read goes to: only a project's sequence is read in one. A global row
// attributed to a context once the directory lands reads the same file.
const readContextOf = (scope: SpecScope): ContextId | null => (scope.kind === "project" ? (scope.contextId ?? null) : null);

// The editor belongs to one source: another name, origin or context read from starts a new
// editor (draft, tabs and chat), while the same row shown again keeps what the operator has.
export function SpecEditorPanel(props: SpecEditorPanelProps) {
  const { spec, contextId } = props;
  const origin = originOf(spec);
  const key = [spec.name, originPath(spec) ?? "", origin?.kind ?? "", readContextOf(scopeOfOrigin(origin, contextId)) ?? ""].join("\0");
  return <OneSpecEditor key={key} {...props} />;
}

function OneSpecEditor({ spec, contextId, builtinNames, store, onClose, onMutated, onUnsavedChange }: SpecEditorPanelProps) {
  const origin = originOf(spec);
  const scope = useMemo(() => scopeOfOrigin(origin, contextId), [origin?.kind, origin?.projectId, contextId]); // eslint-disable-line react-hooks/exhaustive-deps
  const edit = editPermission(spec);
  // Validate and Save act on the shown text only: none while the read is out or after it failed.
  const [source, setSource] = useState<Source>(() => (isBuiltin(spec) ? { kind: "missing", message: edit.allowed ? "" : edit.reason } : { kind: "loading" }));
  const [draft, setDraft] = useState<EditorDraft | null>(null);
  useReportUnsaved(draft !== null && isDirty(draft), onUnsavedChange);
  // A refusal of a save or a delete; a validation's message belongs to its text (`checked`).
  const [error, setError] = useState<string | null>(null);
  const [checked, setChecked] = useState<TextVerdict | null>(null);
  const [cloning, setCloning] = useState(false);
  const chatDraft = useRef<DraftHandle | null>(null);
  const editorText = useRef("");
  editorText.current = draft?.text ?? "";

  const removal = deletePermission(spec);
  const clone = clonePermission(spec);
  const path = originPath(spec);

  // Read once per editor: a read that was cut off by hiding the view is made again when it is
  // shown, a landed one is not, so the unsaved text, its mark and the chat tab stay.
  const reading = source.kind === "loading";
  useEffect(() => {
    if (!reading) return;
    let live = true;
    void readSequenceSource(spec.name, scope).then((answer) => {
      if (!live) return;
      if (!answer.ok) {
        setSource({ kind: "missing", message: answer.error.message });
        return;
      }
      setDraft({ name: spec.name, scope, text: answer.value, savedText: answer.value });
      setSource({ kind: "ready" });
    });
    return () => {
      live = false;
    };
  }, [reading, spec.name, scope]);

  // The chat's draft of this sequence: found again if one is kept, else made from the editor's text.
  // A failed list or read is the chat's failure, tried again at its next opening: making a
  // new draft then would hide the kept conversation behind an empty one.
  const openSession = useCallback(async (): Promise<Result<DraftHandle>> => {
    if (chatDraft.current) return ok(chatDraft.current);
    const listed = await store.listDrafts();
    if (!listed.ok) return listed;
    const kept = findExistingDraft(listed.value, spec.name, scope);
    if (kept !== null) {
      const read = await store.readDraft(kept.id);
      if (!read.ok) return read;
      chatDraft.current = read.value.handle;
      return ok(read.value.handle);
    }
    const created = await store.createDraft({ kind: "existing", name: spec.name, scope }, editorText.current);
    if (!created.ok) return created;
    chatDraft.current = created.value.handle;
    return ok(created.value.handle);
  }, [store, spec.name, scope]);

  // A turn's verdict is about its text; it marks the editor only while that text is shown.
  const onTurnComplete = useCallback((result: TurnResult) => {
    setError(null);
    setChecked({ text: result.text, message: result.valid ? null : result.errors });
  }, []);

  const verdict: Verdict = checked === null ? undefined : checked.message;
  const chat: AuthoringChat = useMemo(
    () => ({ openSession, store, verdict, onTurnComplete }),
    [openSession, store, verdict, onTurnComplete],
  );

  // One action at a time on the editor: validate, save (which validates the very text it saves) or delete.
  const editor = useAction(
    async (run: EditorRun): Promise<Result<EditorAnswer>> => {
      if (run.verb === "validate") {
        const answer = await validateSequence(run.text, originDir(spec));
        return ok({ verb: "validate", message: answer.ok ? null : stripStagedPaths(answer.error.message, draftLabel(spec.name)) });
      }
      if (run.verb === "save") {
        const outcome = await validateThenSave(spec.name, scope, run.text, originDir(spec));
        return outcome.kind === "failed" ? failWith(outcome.message) : ok({ verb: "save", outcome });
      }
      const answer = await deleteSequence(spec.name, scope);
      if (answer.ok) return ok({ verb: "delete", notice: answer.value.notice });
      return answer.error.refusal ? ok({ verb: "delete", refusal: stripStagedPaths(answer.error.message, spec.name) }) : failWith(answer.error.message);
    },
    {
      onSuccess: (answer, run) => {
        setError(null);
        if (answer.verb === "validate" && run.verb === "validate") return setChecked({ text: run.text, message: answer.message });
        if (answer.verb === "save" && run.verb === "save") {
          const { outcome } = answer;
          if (outcome.kind === "invalid") return setChecked({ text: run.text, message: outcome.message });
          if (outcome.kind === "refused") return setError(outcome.message);
          if (outcome.kind !== "saved") return;
          setDraft((d) => (d === null ? d : { ...d, savedText: run.text }));
          setChecked({ text: run.text, message: null });
          toastSuccess(`Saved ${spec.name}`);
          if (outcome.notice !== "") toastWarning(outcome.notice);
          return onMutated({ select: { name: spec.name, scope } });
        }
        if (answer.verb !== "delete") return;
        if (answer.refusal !== undefined) return setError(answer.refusal);
        toastSuccess(`Deleted ${spec.name}`);
        if (answer.notice !== "") toastWarning(answer.notice);
        return onMutated({ select: null });
      },
      onFailure: toastError,
    },
  );
  const busy = editor.busy;

  if (cloning)
    return (
      <CloneSequenceForm
        spec={spec}
        contextId={contextId}
        builtinNames={builtinNames}
        onClose={() => setCloning(false)}
        onCloned={async (report) => {
          await onMutated(report);
          setCloning(false);
        }}
      />
    );

  const changeText = (text: string) => {
    // At once: the chat hands a turn's text over and completes the turn in the same tick.
    editorText.current = text;
    setDraft((d) => (d === null ? d : { ...d, text }));
  };

  const dirty = draft !== null && isDirty(draft);
  const saveRefusal = !edit.allowed ? edit.reason : undefined;
  const shown = verdictFor(checked, draft?.text ?? null);
  const shownError = error ?? shown?.message ?? null;
  const compiles = shown !== null && shown.message === null && error === null;

  return (
    <section aria-label={`${spec.name} editor`} className="flex h-full min-h-0 flex-col gap-2 rounded border border-border bg-surface p-3">
      <div>
        <DetailHeader
          title={
            <>
              {spec.name}{" "}
              <span className="font-normal text-text-muted" title={path ?? undefined}>
                {originLabel(spec)}
              </span>
              {dirty && <span className="font-normal text-yellow"> unsaved</span>}
            </>
          }
          closeLabel="Close"
          onClose={onClose}
        />
        {typeof spec.description === "string" && <p className="wrap-anywhere text-text-muted">{spec.description}</p>}
      </div>
      <div className="flex items-center gap-2">
        <span title={clone.allowed ? undefined : clone.reason}>
          <Button size="sm" disabled={busy} onClick={() => setCloning(true)}>
            Clone
          </Button>
        </span>
        {removal.allowed && <ConfirmButton label="Delete" busy={editor.runningWith({ verb: "delete" })} disabled={busy} onConfirm={() => void editor.run({ verb: "delete" })} />}
      </div>
      {source.kind === "loading" && <p className="text-text-muted">Loading source…</p>}
      {source.kind === "missing" && <EmptyState title="No YAML source" description={source.message} />}
      {source.kind === "ready" && draft !== null && (
        <EditorTabs draft={draft} onChange={changeText} spec={spec} readOnly={!edit.allowed} chat={chat} />
      )}
      {shownError !== null && (
        <pre role="alert" className="max-h-40 overflow-auto rounded bg-red-light px-2 py-1 whitespace-pre-wrap text-red">
          {shownError}
        </pre>
      )}
      <footer className="flex items-center gap-2 border-t border-border pt-2">
        <Button
          size="sm"
          busy={draft !== null && editor.runningWith({ verb: "validate", text: draft.text })}
          disabled={busy || draft === null}
          onClick={() => draft !== null && void editor.run({ verb: "validate", text: draft.text })}
        >
          Validate
        </Button>
        <span title={saveRefusal}>
          <Button
            size="sm"
            variant="accent"
            tone="green"
            busy={editor.state.kind === "running" && editor.state.input.verb === "save"}
            disabled={busy || !dirty || !edit.allowed}
            onClick={() => draft !== null && edit.allowed && void editor.run({ verb: "save", text: draft.text })}
          >
            Save
          </Button>
        </span>
        {compiles && <span className="text-green">compiles</span>}
      </footer>
    </section>
  );
}
