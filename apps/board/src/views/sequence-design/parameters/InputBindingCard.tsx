// One input field of the sequence: how a run gets its value.
import { useId, useLayoutEffect, useRef, type ReactNode } from "react";
import { SchemaForm, type SchemaFormProject } from "../../../forms";
import { Select } from "../../../ui/Select";
import { BINDING_MODES, valueSchemaOf, withMode, type BindingMode, type InputBinding, type PropertySchema } from "./bindings";

export interface InputBindingCardProps {
  field: string;
  schema: PropertySchema;
  binding: InputBinding;
  optional: boolean;
  readOnly: boolean;
  /** The projects a project field of the value form offers. */
  projects: readonly SchemaFormProject[];
  onChange: (binding: InputBinding) => void;
}

export const OPTIONAL_FIELD_NOTE =
  "Optional field. Choosing Fixed drops its “?”, because a bound field is always present, switching back to Ask afterwards will not restore it.";

export function InputBindingCard({ field, schema, binding, optional, readOnly, projects, onChange }: InputBindingCardProps) {
  const id = useId();
  const chosen = BINDING_MODES.find((m) => m.mode === binding.mode) ?? BINDING_MODES[0]!;
  const description = typeof schema.description === "string" && schema.description !== "" ? schema.description : null;
  const valueSchema = valueSchemaOf(schema);
  return (
    <section aria-labelledby={`${id}-name`} className="flex flex-col gap-2 rounded border border-border bg-surface p-3">
      <header className="flex items-baseline gap-2">
        <h3 id={`${id}-name`} className="font-mono text-sm font-semibold text-text">
          {field}
        </h3>
        <span className="font-mono text-xs text-text-muted">{typeText(schema.type)}</span>
      </header>
      {description !== null && <p className="text-xs text-text-muted">{description}</p>}
      <div className="flex flex-col gap-1">
        <label id={`${id}-label`} htmlFor={`${id}-mode`} className="text-xs text-text-muted">
          binding
        </label>
        <Select
          id={`${id}-mode`}
          aria-labelledby={`${id}-name ${id}-label`}
          aria-describedby={`${id}-hint`}
          className="self-start"
          value={binding.mode}
          disabled={readOnly}
          onChange={(e) => onChange(withMode(binding, e.target.value as BindingMode, schema))}
        >
          {BINDING_MODES.map((m) => (
            <option key={m.mode} value={m.mode}>
              {m.label}
            </option>
          ))}
        </Select>
        <p id={`${id}-hint`} className="text-2xs text-text-muted">
          {chosen.hint}
        </p>
      </div>
      {optional && <p className="text-xs text-yellow">{OPTIONAL_FIELD_NOTE}</p>}
      {binding.mode !== "ask" && (
        <fieldset disabled={readOnly} className="min-w-0">
          <ValueControl schema={valueSchema} caption={`${chosen.label} value`}>
            <SchemaForm schema={valueSchema} value={binding.value} projects={projects} onChange={(value) => onChange({ mode: binding.mode, value })} />
          </ValueControl>
        </fieldset>
      )}
    </section>
  );
}

const typeText = (type: unknown): string => (typeof type === "string" ? type : Array.isArray(type) ? type.join(" | ") : "string");

// The form draws a root value without a label of its own. A single control is
// named by the caption (the form keeps its description as the control's
// description); a group of controls takes the caption as its name and its
// members keep their own labels.
function ValueControl({ schema, caption, children }: { schema: PropertySchema; caption: string; children: ReactNode }) {
  const id = useId();
  const box = useRef<HTMLDivElement>(null);
  const single = isSingleControl(schema);
  useLayoutEffect(() => {
    const control = single ? box.current?.querySelector("input, select, textarea") : null;
    control?.setAttribute("aria-labelledby", `${id}-caption`);
  });
  return (
    <div ref={box} role={single ? undefined : "group"} aria-labelledby={single ? undefined : `${id}-caption`} className="flex flex-col gap-1">
      <span id={`${id}-caption`} className="text-xs text-text-muted">
        {caption}
      </span>
      {children}
    </div>
  );
}

function isSingleControl(schema: PropertySchema): boolean {
  if (schema.format === "project-id") return true;
  if (schema.format === "harness-model") return false;
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return true;
  return schema.type === "string" || schema.type === "number" || schema.type === "integer" || schema.type === "boolean";
}
