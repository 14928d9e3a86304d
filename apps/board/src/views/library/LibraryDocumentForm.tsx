import { useId, useMemo, useState } from "react";
import { Trash2 } from "lucide-react";
import { useOnContextChange, useWriteTarget } from "../../contexts/hooks";
import { useContextProjects } from "../../contexts/projects";
import { WriteTarget } from "../../contexts/WriteTarget";
import {
  addLibraryDocument,
  LIBRARY_CATEGORIES,
  LIBRARY_FORMATS,
  LIBRARY_SCOPES,
  removeLibraryDocument,
  updateLibraryDocument,
  type LibraryDocument,
} from "../../services/library/client";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { createRequest, editChanges, editValues, newDocumentValues, type DocumentFormValues } from "./model";

export interface LibraryDocumentFormProps {
  /** The document being edited with its context; none for a new document. */
  editing: { doc: LibraryDocument; contextId: string | null } | null;
  selectedContextId: string | null;
  onClose: () => void;
  /** After a save or a removal. */
  onSaved: () => void;
}

export function LibraryDocumentForm({ editing, selectedContextId, onClose, onSaved }: LibraryDocumentFormProps) {
  const creating = editing === null;
  const ids = useId();
  const [values, setValues] = useState<DocumentFormValues>(() => (editing ? editValues(editing.doc) : newDocumentValues));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const target = useWriteTarget(values.scope, "refuse");
  const { projects, nameById } = useContextProjects({ enabled: creating });
  const projectOptions = useMemo(
    () => projects.map((p) => ({ id: p.id, label: nameById.get(p.id) ?? p.name })).sort((a, b) => a.label.localeCompare(b.label)),
    [projects, nameById],
  );
  useOnContextChange(() => setValues((v) => ({ ...v, projectId: "" })));

  const set = (change: Partial<DocumentFormValues>) => setValues((v) => ({ ...v, ...change }));
  const options = (contextId: string | null) => (contextId === null ? undefined : { contextId });

  const fail = (message: string) => {
    setError(message);
    toastError(message);
  };

  const submit = async () => {
    setError(null);
    if (editing) {
      const edit = editChanges(editing.doc, values);
      if (!edit.ok) return setError(edit.error);
      setBusy(true);
      const answer = await updateLibraryDocument(editing.doc.id, edit.changes, options(editing.contextId));
      setBusy(false);
      if (!answer.ok) return fail(answer.error.message);
      toastSuccess("Document updated");
      return onSaved();
    }
    const request = createRequest(values, target, selectedContextId);
    if (!request.ok) return setError(request.error);
    setBusy(true);
    const answer = await addLibraryDocument(request.doc, options(request.contextId));
    setBusy(false);
    if (!answer.ok) return fail(answer.error.message);
    toastSuccess("Document created");
    onSaved();
  };

  const remove = async () => {
    if (!editing) return;
    setError(null);
    setBusy(true);
    const answer = await removeLibraryDocument(editing.doc.id, options(editing.contextId));
    setBusy(false);
    if (!answer.ok) return fail(answer.error.message);
    toastSuccess("Document removed");
    onSaved();
  };

  return (
    <FormPanel
      title={creating ? "new document" : "edit document"}
      submitLabel={creating ? "Create document" : "Save changes"}
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={() => void submit()}
      footerExtra={creating ? null : <ConfirmButton label="Delete" icon={Trash2} disabled={busy} onConfirm={() => void remove()} />}
    >
      <Field label="Title" htmlFor={`${ids}-title`}>
        <Input
          id={`${ids}-title`}
          autoFocus
          className={fieldClass}
          placeholder="Document title"
          value={values.title}
          onChange={(e) => set({ title: e.target.value })}
        />
      </Field>
      <Field label="Category" htmlFor={`${ids}-category`}>
        <Select id={`${ids}-category`} className={fieldClass} value={values.category} onChange={(e) => set({ category: e.target.value })}>
          {LIBRARY_CATEGORIES.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </Select>
      </Field>
      {creating && (
        <>
          <Field label="Format" htmlFor={`${ids}-format`}>
            <Select id={`${ids}-format`} className={fieldClass} value={values.format} onChange={(e) => set({ format: e.target.value })}>
              {LIBRARY_FORMATS.map((f) => (
                <option key={f} value={f}>
                  {f}
                </option>
              ))}
            </Select>
          </Field>
          <Field label="Scope" htmlFor={`${ids}-scope`}>
            <Select id={`${ids}-scope`} className={fieldClass} value={values.scope} onChange={(e) => set({ scope: e.target.value })}>
              {LIBRARY_SCOPES.map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </Select>
          </Field>
          {values.scope === "project" && (
            <Field
              label="Project"
              htmlFor={`${ids}-project`}
              hint={projectOptions.length === 0 ? "No projects registered yet." : undefined}
            >
              <Select id={`${ids}-project`} className={fieldClass} value={values.projectId} onChange={(e) => set({ projectId: e.target.value })}>
                <option value="">: pick a project :</option>
                {projectOptions.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.label}
                  </option>
                ))}
              </Select>
            </Field>
          )}
          <WriteTarget target={target} />
        </>
      )}
      <Field label="Tags" htmlFor={`${ids}-tags`} hint="Optional, comma-separated.">
        <Input id={`${ids}-tags`} className={fieldClass} placeholder="e.g. auth, rfc" value={values.tags} onChange={(e) => set({ tags: e.target.value })} />
      </Field>
      <Field label="Body" htmlFor={`${ids}-body`} grow>
        <Textarea
          id={`${ids}-body`}
          fill
          className={`${fieldClass} font-mono`}
          placeholder="Document body…"
          value={values.body}
          onChange={(e) => set({ body: e.target.value })}
        />
      </Field>
    </FormPanel>
  );
}
