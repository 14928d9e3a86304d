import { useId, useState, type ReactNode } from "react";
import { llmProviders } from "../../services/catalogue/model-catalogue";
import { charterPresetNames } from "../../services/deputy/records";
import { useCommitOnSubmit } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import {
  CHARTER_POLICY_FIELDS,
  effectiveCharter,
  overridden,
  setAllowProd,
  setBudget,
  setDecisionLlm,
  setPolicy,
  setPreset,
  setSendBackLimit,
  type CharterForm,
} from "./charter";
import { Checkbox } from "../../ui/Checkbox";

export interface CharterFieldsProps {
  form: CharterForm;
  /** Each change as a step from the form it lands on: fields committed together all count. */
  onChange: (change: (form: CharterForm) => CharterForm) => void;
  disabled?: boolean;
}

function Row({ label, htmlFor, marked, children }: { label: string; htmlFor: string; marked: boolean; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[8rem_1fr_5rem] items-center gap-2">
      <label htmlFor={htmlFor} className="text-text-muted">
        {label}
      </label>
      {children}
      <span className="text-xs text-yellow">{marked ? "overridden" : ""}</span>
    </div>
  );
}

/** A text field that commits its trimmed text on blur, or on the form's submit; a refused text falls back to the effective value. */
function CommitField({ id, value, placeholder, disabled, label, onCommit }: { id: string; value: string; placeholder: string; disabled?: boolean; label?: string; onCommit: (text: string) => void }) {
  const [text, setText] = useState(value);
  // A new effective value replaces the text; showing the view again does not.
  const [shownValue, setShownValue] = useState(value);
  if (value !== shownValue) {
    setShownValue(value);
    setText(value);
  }
  const commit = () => {
    onCommit(text.trim());
    setText(value);
  };
  useCommitOnSubmit(commit);
  return <Input id={id} aria-label={label} value={text} placeholder={placeholder} disabled={disabled} onChange={(e) => setText(e.target.value)} onBlur={commit} />;
}

export function CharterFields({ form, onChange, disabled = false }: CharterFieldsProps) {
  const id = useId();
  const charter = effectiveCharter(form);
  const budgetText = (v: number | string | null) => (v === null ? "" : String(v));
  return (
    <fieldset className="flex flex-col gap-2" disabled={disabled}>
      <legend className="mb-1 text-text-muted">Charter</legend>
      <Row label="Preset" htmlFor={`${id}-preset`} marked={false}>
        <Select id={`${id}-preset`} value={form.preset} onChange={(e) => {
            const name = e.target.value;
            onChange((f) => setPreset(name) ?? f);
          }}>
          {charterPresetNames.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </Select>
      </Row>
      {CHARTER_POLICY_FIELDS.map(({ field, label, options }) => (
        <Row key={field} label={label} htmlFor={`${id}-${field}`} marked={overridden(form, field)}>
          <Select
            id={`${id}-${field}`}
            value={field === "deploy" && form.allowProd ? "local" : charter[field]}
            disabled={disabled || (field === "deploy" && form.allowProd)}
            onChange={(e) => {
              const value = e.target.value;
              onChange((f) => setPolicy(f, field, value));
            }}
          >
            {options.map((option) => (
              <option key={option} value={option}>
                {option}
              </option>
            ))}
          </Select>
        </Row>
      ))}
      <label className="flex items-center gap-2 text-text">
        <Checkbox checked={form.allowProd} disabled={disabled} onChange={(e) => {
            const on = e.target.checked;
            onChange((f) => setAllowProd(f, on));
          }} />
        Allow production deploys (local+prod)
      </label>
      <Row label="Send-back limit" htmlFor={`${id}-sbl`} marked={overridden(form, "sendBackLimit")}>
        <CommitField
          id={`${id}-sbl`}
          value={String(charter.sendBackLimit)}
          placeholder="send-backs per run, at least 1"
          disabled={disabled}
          onCommit={(text) => onChange((f) => setSendBackLimit(f, text))}
        />
      </Row>
      {(
        [
          ["spendCeilingUsd", "Spend ceiling", "USD, empty for none"],
          ["maxOpenRuns", "Max open runs", "empty for none"],
          ["deadline", "Deadline", "ISO 8601, empty for none"],
        ] as const
      ).map(([field, label, placeholder]) => (
        <Row key={field} label={label} htmlFor={`${id}-${field}`} marked={overridden(form, field)}>
          <CommitField
            id={`${id}-${field}`}
            value={budgetText(charter.budget[field])}
            placeholder={placeholder}
            disabled={disabled}
            onCommit={(text) => onChange((f) => setBudget(f, field, text))}
          />
        </Row>
      ))}
      <Row label="Decision LLM" htmlFor={`${id}-llm`} marked={overridden(form, "decisionLlm")}>
        <div className="flex gap-2">
          <Select id={`${id}-llm`} value={charter.decisionLlm.provider} onChange={(e) => {
            const provider = e.target.value;
            onChange((f) => setDecisionLlm(f, provider, "default"));
          }}>
            {[...new Set([...llmProviders, charter.decisionLlm.provider])].map((p) => (
              <option key={p} value={p}>
                {p}
              </option>
            ))}
          </Select>
          <CommitField
            id={`${id}-llm-model`}
            label="Decision model"
            value={charter.decisionLlm.model}
            placeholder="model, or default"
            disabled={disabled}
            onCommit={(text) => onChange((f) => setDecisionLlm(f, effectiveCharter(f).decisionLlm.provider, text))}
          />
        </div>
      </Row>
    </fieldset>
  );
}
