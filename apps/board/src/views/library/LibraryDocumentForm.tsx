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
import type { Result } from "../../bridge/result";
import { useAction } from "../../utils/actions";
import { createRequest, editChanges, editValues, newDocumentValues, type DocumentFormValues } from "./model";

export interface LibraryDocumentFormProps {
  /** The document being edited with its context; none for a new document. */
  editing: { doc: LibraryDocument; contextId: string | null } | null;
  selectedContextId: string | null;
  onClose: () => void;
  /** After a save or a removal: the form stays busy until what it gives (the read it asks for) settles. */
  onSaved: () => unknown;
}

export function LibraryDocumentForm({ editing, selectedContextId, onClose, onSaved }: LibraryDocumentFormProps) {
  const creating = editing === null;
  const ids = useId();
  const [values, setValues] = useState<DocumentFormValues>(() => (editing ? editValues(editing.doc) : newDocumentValues));
  const [checkError, setCheckError] = useState<string | null>(null);
  const target = useWriteTarget(values.scope, "refuse");
  const { projects, nameById } = useContextProjects({ enabled: creating });
  const projectOptions = useMemo(
    () => projects.map((p) => ({ id: p.id, label: nameById.get(p.id) ?? p.name })).sort((a, b) => a.label.localeCompare(b.label)),
    [projects, nameById],
  );
  useOnContextChange(() => setValues((v) => ({ ...v, projectId: "" })));

  const set = (change: Partial<DocumentFormValues>) => setValues((v) => ({ ...v, ...change }));
  const options = (contextId: string | null) => (contextId === null ? undefined : { contextId });

  // A save or a removal, one at a time: its failure is the form's error and a toast; after it the
  // form stays busy until the list read it asks for lands.
  type Request =
    | { verb: "update"; changes: Parameters<typeof updateLibraryDocument>[1]; contextId: string | null }
    | { verb: "add"; doc: Parameters<typeof addLibraryDocument>[0]; contextId: string | null }
    | { verb: "remove"; contextId: string | null };
  const request = useAction(
    (r: Request): Promise<Result<unknown>> =>
      r.verb === "add"
        ? addLibraryDocument(r.doc, options(r.contextId))
        : r.verb === "update"
          ? updateLibraryDocument(editing!.doc.id, r.changes, options(r.contextId))
          : removeLibraryDocument(editing!.doc.id, options(r.contextId)),
    {
      onSuccess: (_, r) => {
        toastSuccess(r.verb === "add" ? "Document created" : r.verb === "update" ? "Document updated" : "Document removed");
        return onSaved();
      },
      onFailure: toastError,
    },
  );
  const busy = request.busy;
  const error = checkError ?? (request.state.kind === "failed" ? request.state.message : null);

  const submit = () => {
    setCheckError(null);
    if (editing) {
      const edit = editChanges(editing.doc, values);
      if (!edit.ok) return setCheckError(edit.error);
      return void request.run({ verb: "update", changes: edit.changes, contextId: editing.contextId });
    }
    const created = createRequest(values, target, selectedContextId);
    if (!created.ok) return setCheckError(created.error);
    void request.run({ verb: "add", doc: created.doc, contextId: created.contextId });
  };

  const remove = () => {
    if (!editing) return;
    setCheckError(null);
    void request.run({ verb: "remove", contextId: editing.contextId });
  };

  return (
    <FormPanel
      title={creating ? "new document" : "edit document"}
      submitLabel={creating ? "Create document" : "Save changes"}
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={submit}
      footerExtra={creating ? null : <ConfirmButton label="Delete" icon={Trash2} busy={request.runningWith({ verb: "remove", contextId: editing.contextId })} disabled={busy} onConfirm={remove} />}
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
