// The designer's "Parameters" tab: per input field, whether a run asks for it,
// offers a default, or has it fixed, written back into the draft's YAML.
import { useMemo, useState } from "react";
import { useContextProjects } from "../../../contexts/projects";
import type { SequenceSpec } from "../../../services/sequence/records";
import { EmptyState } from "../../../ui/EmptyState";
import { inputBindings, optionalInputFields, schemaFieldEntries, setInputBinding, type InputBinding } from "./bindings";
import { InputBindingCard } from "./InputBindingCard";
import type { EditorDraft } from "../model";

export interface ParametersTabProps {
  draft: EditorDraft;
  onChange: (text: string) => void;
  spec: SequenceSpec;
  readOnly: boolean;
}

const ASK: InputBinding = { mode: "ask" };

export function ParametersTab({ draft, onChange, spec, readOnly }: ParametersTabProps) {
  const fields = useMemo(() => schemaFieldEntries(spec.inputJsonSchema), [spec]);
  const bindings = useMemo(() => inputBindings(draft.text), [draft.text]);
  const optional = useMemo(() => optionalInputFields(draft.text), [draft.text]);
  const [failure, setFailure] = useState<string | null>(null);
  // The projects are read only when a field picks one.
  const wantsProjects = useMemo(() => JSON.stringify(fields).includes('"project-id"'), [fields]);
  const { projects, nameById } = useContextProjects({ enabled: wantsProjects });
  const projectChoices = useMemo(() => projects.map((p) => ({ id: p.id, name: nameById.get(p.id) ?? p.name })), [projects, nameById]);

  if (fields.length === 0)
    return (
      <div className="p-3">
        <EmptyState title="This sequence declares no input fields." description="Add an input: map in the YAML view, and its fields appear here." />
      </div>
    );

  const change = (field: string, binding: InputBinding) => {
    const result = setInputBinding(draft.text, field, binding);
    if (!result.ok) return setFailure(result.error.message);
    setFailure(null);
    onChange(result.value);
  };

  return (
    <div className="flex flex-col gap-3 overflow-auto p-3">
      {failure !== null && (
        <p role="alert" className="whitespace-pre-wrap font-mono text-xs text-red">
          {failure}
        </p>
      )}
      {fields.map(([field, schema]) => (
        <InputBindingCard
          key={field}
          field={field}
          schema={schema}
          binding={bindings.get(field) ?? ASK}
          optional={optional.has(field)}
          readOnly={readOnly}
          projects={projectChoices}
          onChange={(binding) => change(field, binding)}
        />
      ))}
    </div>
  );
}
