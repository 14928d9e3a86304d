import { useId, useState } from "react";
import type { Result } from "../../bridge/result";
import type { Project } from "../../services/projects/client";
import type { Idea, IdeaPatch, NewIdea } from "../../services/ideas/records";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { editFieldsOf, editPatchFrom, emptyNewIdea, newIdeaFrom, type Draft, type NewIdeaFields } from "./model";
import { ideaKinds } from "../../services/ideas/records";
import { toastError } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";

/** A form's one request: its failure is the form's error and a toast; after its success the form waits for `done` (the read it asks for). */
function useIdeaRequest<I>(request: (input: I) => Promise<Result<unknown>>, done: () => unknown) {
  const [checkError, setCheckError] = useState<string | null>(null);
  const action = useAction(request, { onSuccess: () => done(), onFailure: toastError });
  const error = checkError ?? (action.state.kind === "failed" ? action.state.message : null);
  const submit = (draft: Draft<I>) => {
    setCheckError(draft.kind === "blocked" ? draft.reason : null);
    if (draft.kind === "ready") void action.run(draft.value);
  };
  return { busy: action.busy, error, submit };
}

export interface NewIdeaFormProps {
  projects: readonly Project[];
  onClose: () => void;
  onCreate: (idea: NewIdea) => Promise<Result<unknown>>;
  /** After the idea was filed: the form stays busy until what it gives settles. */
  onCreated: () => unknown;
}

export function NewIdeaForm({ projects, onClose, onCreate, onCreated }: NewIdeaFormProps) {
  const [fields, setFields] = useState<NewIdeaFields>(emptyNewIdea);
  const { busy, error, submit: request } = useIdeaRequest(onCreate, onCreated);
  const ids = { prompt: useId(), kind: useId(), scope: useId(), project: useId(), files: useId(), impact: useId(), effort: useId() };
  const set = (patch: Partial<NewIdeaFields>) => setFields((f) => ({ ...f, ...patch }));
  const submit = () => request(newIdeaFrom(fields));
  return (
    <FormPanel title="new idea" onClose={onClose} onSubmit={submit} submitLabel="Create idea" busy={busy} error={error}>
      <Field label="Prompt" htmlFor={ids.prompt} hint="The idea as an actionable pre-task prompt.">
        <Textarea id={ids.prompt} rows={5} placeholder="Enter the idea…" value={fields.prompt} onChange={(e) => set({ prompt: e.target.value })} />
      </Field>
      <div className="flex gap-3">
        <Field label="Kind" htmlFor={ids.kind}>
          <Select id={ids.kind} className={fieldClass} value={fields.kind} onChange={(e) => set({ kind: e.target.value as NewIdea["kind"] })}>
            {ideaKinds.map((k) => (
              <option key={k} value={k}>
                {k}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="Scope" htmlFor={ids.scope}>
          <Select id={ids.scope} className={fieldClass} value={fields.scope} onChange={(e) => set({ scope: e.target.value as NewIdea["scope"] })}>
            <option value="global">global</option>
            <option value="project">project</option>
          </Select>
        </Field>
      </div>
      {fields.scope === "project" && (
        <Field label="Project" htmlFor={ids.project} hint={projects.length === 0 ? "No projects registered yet." : undefined}>
          <Select id={ids.project} className={fieldClass} value={fields.project} onChange={(e) => set({ project: e.target.value })}>
            <option value="">: pick a project :</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </Select>
        </Field>
      )}
      <Field label="Affected files" htmlFor={ids.files} hint="Optional, one repo-relative path per line. Blank means the idea names no file.">
        <Textarea id={ids.files} rows={3} placeholder="apps/board/src/lib/ideas.ts" value={fields.files} onChange={(e) => set({ files: e.target.value })} />
      </Field>
      <div className="flex gap-3">
        <Field label="Impact" htmlFor={ids.impact} hint="Optional score for sorting; blank leaves it to triage.">
          <Input id={ids.impact} className={fieldClass} placeholder="unset" value={fields.impact} onChange={(e) => set({ impact: e.target.value })} />
        </Field>
        <Field label="Effort" htmlFor={ids.effort} hint="Size in [0, 1]; higher means more work. Blank leaves it to triage.">
          <Input id={ids.effort} className={fieldClass} placeholder="unset" value={fields.effort} onChange={(e) => set({ effort: e.target.value })} />
        </Field>
      </div>
    </FormPanel>
  );
}

export interface EditIdeaFormProps {
  idea: Idea;
  onClose: () => void;
  onSave: (patch: IdeaPatch) => Promise<Result<unknown>>;
  /** After the idea was saved: the form stays busy until what it gives settles. */
  onSaved: () => unknown;
}

export function EditIdeaForm({ idea, onClose, onSave, onSaved }: EditIdeaFormProps) {
  const [fields, setFields] = useState(() => editFieldsOf(idea));
  const { busy, error, submit: request } = useIdeaRequest(onSave, onSaved);
  const ids = { prompt: useId(), impact: useId(), effort: useId() };
  const submit = () => request(editPatchFrom(idea, fields));
  return (
    <FormPanel title="edit idea" onClose={onClose} onSubmit={submit} submitLabel="Save changes" busy={busy} error={error}>
      <Field label="Prompt" htmlFor={ids.prompt}>
        <Textarea id={ids.prompt} rows={6} value={fields.prompt} onChange={(e) => setFields((f) => ({ ...f, prompt: e.target.value }))} />
      </Field>
      <div className="flex gap-3">
        <Field label="Impact" htmlFor={ids.impact} hint="Optional score for sorting; blank clears it.">
          <Input id={ids.impact} className={fieldClass} placeholder="unset" value={fields.impact} onChange={(e) => setFields((f) => ({ ...f, impact: e.target.value }))} />
        </Field>
        <Field label="Effort" htmlFor={ids.effort} hint="Size in [0, 1]; higher means more work. Blank clears it.">
          <Input id={ids.effort} className={fieldClass} placeholder="unset" value={fields.effort} onChange={(e) => setFields((f) => ({ ...f, effort: e.target.value }))} />
        </Field>
      </div>
    </FormPanel>
  );
}
