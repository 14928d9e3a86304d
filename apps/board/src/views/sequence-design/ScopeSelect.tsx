// The choice of where a new sequence is written: globally or into a project.
import type { ContextId } from "../../contexts/types";
import type { Project } from "../../services/projects/client";
import { Field, fieldClass } from "../../ui/FormPanel";
import { Select } from "../../ui/Select";
import type { SpecScope } from "./model";

export interface ScopeChoice {
  projects: readonly Project[];
  nameById: ReadonlyMap<string, string>;
  contextOfProject: ReadonlyMap<string, ContextId>;
}

/** The scope for a select value: "" is global, otherwise a project id carrying its context. */
export function scopeOfChoice(value: string, choice: ScopeChoice): SpecScope {
  if (value === "") return { kind: "global" };
  const contextId = choice.contextOfProject.get(value);
  return contextId != null ? { kind: "project", projectId: value, contextId } : { kind: "project", projectId: value };
}

export function ScopeSelect({
  id,
  label,
  value,
  onChange,
  choice,
  globalHint,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  choice: ScopeChoice;
  globalHint: string;
}) {
  return (
    <Field
      label={label}
      htmlFor={id}
      hint={value === "" ? globalHint : "Writes into that repo's .orlim/sequences, where it can be committed with the code it serves."}
    >
      <Select id={id} className={fieldClass} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">Global (~/.orlim/sequences)</option>
        {choice.projects.map((p) => (
          <option key={p.id} value={p.id}>
            {choice.nameById.get(p.id) ?? p.name}
          </option>
        ))}
      </Select>
    </Field>
  );
}
