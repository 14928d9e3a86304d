import { useId, useState } from "react";
import { useOnContextChange, useSelectedContext, useWriteTarget, WriteTarget, type ContextProjectsState } from "../../contexts";
import { memoryRemember } from "../../services/memory/client";
import { FormPanel, Field, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { errorLine } from "../../utils/error-line";
import { draftProblem, emptyDraft, rememberedText, rememberRequest, sourceTypes, type MemoryDraft } from "./model";
import { runIn } from "./reads";
import { Checkbox } from "../../ui/Checkbox";

export interface NewMemoryFormProps {
  projects: Pick<ContextProjectsState, "projects">;
  /** Gives the read it asks for: the form stays busy until it lands. */
  onSaved: () => unknown;
  onClose: () => void;
}

export function NewMemoryForm({ projects, onSaved, onClose }: NewMemoryFormProps) {
  const id = useId();
  const [draft, setDraft] = useState<MemoryDraft>(emptyDraft);
  const [checkError, setCheckError] = useState<string | null>(null);
  const target = useWriteTarget(draft.scope, "reroute");
  const { selected } = useSelectedContext();
  const set = <K extends keyof MemoryDraft>(key: K, value: MemoryDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  useOnContextChange(() => set("projectId", ""));

  // A refusal by the store is an answer, said in the form; a failed run is said in a toast too.
  const save = useAction((request: ReturnType<typeof rememberRequest>) => memoryRemember(request, runIn(selected)), {
    onSuccess: (answer) => {
      if (!answer.stored) return;
      toastSuccess(rememberedText(answer.memory));
      return onSaved();
    },
    message: (error: Error) => errorLine(error.message),
    onFailure: toastError,
  });
  const saved = save.state;
  const error =
    checkError ?? (saved.kind === "failed" ? saved.message : saved.kind === "settled" && !saved.answer.stored ? `Not stored, ${saved.answer.reason}` : null);

  const submit = () => {
    const problem = draftProblem(draft, target);
    setCheckError(problem || null);
    if (!problem) void save.run(rememberRequest(draft));
  };

  const sorted = [...projects.projects].sort((a, b) => a.name.localeCompare(b.name));
  return (
    <FormPanel title="new memory" submitLabel="Save memory" busy={save.busy} error={error} onClose={onClose} onSubmit={submit}>
      <WriteTarget target={target} />
      <Field label="Content" htmlFor={`${id}-content`} grow>
        <Textarea
          id={`${id}-content`}
          fill
          autoFocus
          className={fieldClass}
          placeholder="The insight to remember…"
          value={draft.content}
          onChange={(e) => set("content", e.target.value)}
        />
      </Field>
      <Field label="Source type" htmlFor={`${id}-source`}>
        <Select id={`${id}-source`} className={fieldClass} value={draft.sourceType} onChange={(e) => set("sourceType", e.target.value)}>
          {sourceTypes.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </Select>
      </Field>
      <Field
        label="Scope"
        htmlFor={`${id}-scope`}
        hint="Global writes route through the LLM judge, or to your personal review queue from a team context; project writes are approved directly."
      >
        <Select id={`${id}-scope`} className={fieldClass} value={draft.scope} onChange={(e) => set("scope", e.target.value === "project" ? "project" : "global")}>
          <option value="global">global</option>
          <option value="project">project</option>
        </Select>
      </Field>
      {draft.scope === "project" && (
        <Field label="Project" htmlFor={`${id}-project`} hint={sorted.length === 0 ? "No projects registered yet." : undefined}>
          <Select id={`${id}-project`} className={fieldClass} value={draft.projectId} onChange={(e) => set("projectId", e.target.value)}>
            <option value="">: pick a project :</option>
            {sorted.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </Select>
        </Field>
      )}
      <Field label="Importance" htmlFor={`${id}-importance`} hint="Optional 0–1 override; leave blank for the source-type default.">
        <Input
          id={`${id}-importance`}
          type="number"
          min={0}
          max={1}
          step={0.05}
          className={fieldClass}
          placeholder="default"
          value={draft.importance}
          onChange={(e) => set("importance", e.target.value)}
        />
      </Field>
      <Field label="Tags" htmlFor={`${id}-tags`} hint="Optional, comma-separated.">
        <Input id={`${id}-tags`} className={fieldClass} placeholder="e.g. hooks, ci" value={draft.tags} onChange={(e) => set("tags", e.target.value)} />
      </Field>
      <label className="flex items-center gap-2">
        <Checkbox checked={draft.pinned} onChange={(e) => set("pinned", e.target.checked)} />
        <span>Pin (exempt from decay)</span>
      </label>
    </FormPanel>
  );
}
