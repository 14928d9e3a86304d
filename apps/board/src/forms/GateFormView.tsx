// The gate form: one control per field, options that follow their controlling field, and the preview.
import type { GateFormField } from "../services/sequence/client";
import { Input } from "../ui/Input";
import { Select } from "../ui/Select";
import { availableOptions, coerceFieldInput, dependentDefault, type FormValue, type FormValues } from "./gate-model";
import type { PreviewState } from "./gate-hooks";
import { Checkbox } from "../ui/Checkbox";
import { cx } from "../ui/cx";

export interface GateFormViewProps {
  fields: readonly GateFormField[];
  values: FormValues;
  preview: PreviewState;
  disabled: boolean;
  onChange: (key: string, value: FormValue | undefined) => void;
}

const text = (v: unknown) => String(v);

function FieldControl({ field, values, disabled, onChange }: { field: GateFormField } & Omit<GateFormViewProps, "fields" | "preview">) {
  const id = `gate-form-${field.key}`;
  const value = values[field.key];
  const options = availableOptions(field, values);
  const recommended = dependentDefault(field, values);
  const chosen = options.find((o) => value !== undefined && o.value === value);
  const emit = (input: string | boolean) => onChange(field.key, coerceFieldInput(field, input, values));
  let control;
  switch (field.control) {
    case "toggle":
      return (
        <div className="flex flex-col gap-1">
          <label htmlFor={id} className="flex items-center gap-2 text-xs">
            <Checkbox id={id} checked={value === true} disabled={disabled} onChange={(e) => emit(e.target.checked)} />
            {field.label}
          </label>
          {field.help !== undefined && <p className="text-2xs text-text-muted">{field.help}</p>}
        </div>
      );
    case "select":
      control = (
        <Select id={id} value={value === undefined ? "" : text(value)} disabled={disabled} onChange={(e) => emit(e.target.value)}>
          <option value="">{field.unsetLabel ?? (value === undefined ? "Choose…" : "")}</option>
          {options.map((o) => (
            <option key={text(o.value)} value={text(o.value)}>
              {o.label}
              {recommended !== undefined && o.value === recommended ? " (recommended)" : ""}
            </option>
          ))}
        </Select>
      );
      break;
    default:
      control = (
        <Input
          id={id}
          type={field.control === "number" ? "number" : "text"}
          value={value === undefined ? "" : text(value)}
          disabled={disabled}
          onChange={(e) => emit(e.target.value)}
        />
      );
  }
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-xs text-text-muted">
        {field.label}
      </label>
      {control}
      {chosen?.description !== undefined && <p className="text-2xs text-text-muted">{chosen.description}</p>}
      {field.help !== undefined && <p className="text-2xs text-text-muted">{field.help}</p>}
    </div>
  );
}

export function GateFormView({ fields, values, preview, disabled, onChange }: GateFormViewProps) {
  return (
    <div data-gate-form className="flex flex-col gap-3 rounded border border-border p-3">
      {fields.map((f) => (
        <FieldControl key={f.key} field={f} values={values} disabled={disabled} onChange={onChange} />
      ))}
      {preview.kind === "failed" ? (
        <p data-gate-preview className="text-xs text-yellow">
          Preview unavailable: {preview.message}
        </p>
      ) : preview.preview === null ? null : preview.preview.ok ? (
        // Dimmed while it is the preview of other values than those shown.
        <dl
          data-gate-preview
          aria-busy={preview.older || undefined}
          className={cx("grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs", preview.older && "opacity-50")}
        >
          {preview.preview.fields.map((f) => (
            <div key={f.field} className="contents">
              <dt className="text-text-muted">{f.label}:</dt>
              <dd className="text-text">{f.value === null ? "—" : text(f.value)}</dd>
            </div>
          ))}
        </dl>
      ) : (
        <p data-gate-preview className="text-xs text-yellow">
          Preview unavailable: {preview.preview.error}
        </p>
      )}
    </div>
  );
}
