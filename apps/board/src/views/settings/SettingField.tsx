import { useId } from "react";
import type { SettingDescriptor } from "../../services/settings/client";
import { settingValueText } from "../../services/settings/client";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { splitMultiEnum } from "../../utils/multi-enum";
import { toggleOption } from "./model";
import { Checkbox } from "../../ui/Checkbox";

export interface SettingFieldProps {
  descriptor: SettingDescriptor;
  value: unknown;
  error: string | null;
  disabled: boolean;
  onChange: (value: unknown) => void;
}

export function SettingField({ descriptor: d, value, error, disabled, onChange }: SettingFieldProps) {
  const id = useId();
  const labelOf = (option: string) => d.optionLabels?.[option] ?? option;
  const notes = (
    <>
      {d.help && <p className="text-xs text-text-dim">{d.help}</p>}
      {error && <p className="text-xs text-red">{error}</p>}
    </>
  );

  if (d.type === "multi-enum") {
    const chosen = new Set(splitMultiEnum(settingValueText(value)));
    return (
      <fieldset className="flex flex-col gap-1" disabled={disabled}>
        <legend className="mb-1 font-semibold">{d.label}</legend>
        {(d.options ?? []).map((option) => (
          <label key={option} className="flex items-center gap-2">
            <Checkbox checked={chosen.has(option)} onChange={(e) => onChange(toggleOption(d, value, option, e.target.checked))} />
            {labelOf(option)}
          </label>
        ))}
        {notes}
      </fieldset>
    );
  }

  if (d.type === "boolean") {
    return (
      <div className="flex flex-col gap-1">
        <label className="flex items-center gap-2 font-semibold">
          <Checkbox checked={value === true} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
          {d.label}
        </label>
        {notes}
      </div>
    );
  }

  let field;
  if (d.type === "number") {
    field = (
      <Input
        id={id}
        type="number"
        min={d.min}
        max={d.max}
        step={d.step}
        value={settingValueText(value)}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value === "" ? "" : Number(e.target.value))}
      />
    );
  } else if (d.type === "enum") {
    field = (
      <Select id={id} value={settingValueText(value)} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {(d.options ?? []).map((option) => (
          <option key={option} value={option}>
            {labelOf(option)}
          </option>
        ))}
      </Select>
    );
  } else {
    field = (
      <Input
        id={id}
        type={d.writeOnly ? "password" : "text"}
        autoComplete={d.writeOnly ? "new-password" : undefined}
        placeholder={d.writeOnly ? "type a new value to replace it" : undefined}
        value={settingValueText(value)}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      />
    );
  }
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="font-semibold">
        {d.label}
      </label>
      {field}
      {notes}
    </div>
  );
}
