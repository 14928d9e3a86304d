import { useId } from "react";
import { fullSuiteModes } from "../../services/projects/client";
import { Field, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { maxTimeoutMs, type CommandChoice, type FullSuiteMode, type VerificationDraft } from "./model";
import { Radio as RadioInput } from "../../ui/Radio";

export interface VerificationSectionProps {
  draft: VerificationDraft;
  onChange: (draft: VerificationDraft) => void;
  disabled?: boolean;
}

export function VerificationSection({ draft, onChange, disabled }: VerificationSectionProps) {
  const id = useId();
  const set = (patch: Partial<VerificationDraft>) => onChange({ ...draft, ...patch });
  return (
    <fieldset className="flex flex-col gap-3 rounded border border-border p-3" disabled={disabled}>
      <legend className="px-1 text-text-muted">Verification</legend>
      <Field label="Full suite" htmlFor={`${id}-suite`} hint="How often a code-task run executes the full test command.">
        <Select id={`${id}-suite`} className={fieldClass} value={draft.fullSuite} onChange={(e) => set({ fullSuite: e.target.value as FullSuiteMode, fullSuitePicked: true })}>
          {fullSuiteModes.map((mode) => (
            <option key={mode} value={mode}>
              {mode}
            </option>
          ))}
        </Select>
      </Field>
      {draft.fullSuite === "ci" && (
        <Field label="CI check name" htmlFor={`${id}-check`} hint="The forge check that counts as the full suite. Empty clears it.">
          <Input id={`${id}-check`} className={fieldClass} value={draft.fullSuiteCheck} onChange={(e) => set({ fullSuiteCheck: e.target.value })} />
        </Field>
      )}
      <CommandField
        label="Test command"
        noneHint="Store that this project has no full test suite."
        choice={draft.testChoice}
        lines={draft.testLines}
        onChange={(testChoice, testLines) => set({ testChoice, testLines })}
      />
      <CommandField
        label="Install command"
        noneHint="Store that this project has no dependency install."
        choice={draft.installChoice}
        lines={draft.installLines}
        onChange={(installChoice, installLines) => set({ installChoice, installLines })}
      />
      <Field label="Test timeout">
        <Radio name={`${id}-timeout`} checked={draft.timeoutChoice === "default"} onSelect={() => set({ timeoutChoice: "default" })} label="Default (10 minutes)" hint="The bound every project gets." />
        <Radio name={`${id}-timeout`} checked={draft.timeoutChoice === "custom"} onSelect={() => set({ timeoutChoice: "custom" })} label="Custom" hint={`Milliseconds, 1 to ${maxTimeoutMs}.`} />
        {draft.timeoutChoice === "custom" && (
          <Input inputMode="numeric" aria-label="Test timeout in milliseconds" className={fieldClass} value={draft.timeoutMs} onChange={(e) => set({ timeoutMs: e.target.value })} />
        )}
      </Field>
      <Field
        label="Sensitive paths"
        htmlFor={`${id}-sensitive`}
        hint="One repo-relative glob per line; only * and ** are wildcards. Empty clears the list. A run copies it when it starts."
      >
        <Textarea id={`${id}-sensitive`} rows={3} className="font-mono" value={draft.sensitiveLines} onChange={(e) => set({ sensitiveLines: e.target.value })} />
      </Field>
    </fieldset>
  );
}

function Radio({ name, checked, onSelect, label, hint }: { name: string; checked: boolean; onSelect: () => void; label: string; hint: string }) {
  return (
    <label className="flex items-baseline gap-2">
      <RadioInput name={name} checked={checked} onChange={onSelect} />
      <span className="text-text">{label}</span>
      <span className="text-text-muted">{hint}</span>
    </label>
  );
}

interface CommandFieldProps {
  label: string;
  noneHint: string;
  choice: CommandChoice;
  lines: string;
  onChange: (choice: CommandChoice, lines: string) => void;
}

function CommandField({ label, noneHint, choice, lines, onChange }: CommandFieldProps) {
  const name = useId();
  const words = lines.split("\n").filter((l) => l.trim() !== "");
  return (
    <Field label={label}>
      <Radio name={name} checked={choice === "detect"} onSelect={() => onChange("detect", lines)} label="Detect" hint="Runs detection against the saved root on save and stores what it finds; unset until then." />
      <Radio name={name} checked={choice === "none"} onSelect={() => onChange("none", lines)} label="None" hint={noneHint} />
      <Radio name={name} checked={choice === "custom"} onSelect={() => onChange("custom", lines)} label="Custom" hint="One argument per line, no shell quoting." />
      {choice === "custom" && (
        <>
          <Textarea rows={3} aria-label={`${label} arguments`} className="font-mono" value={lines} onChange={(e) => onChange("custom", e.target.value)} />
          {words.length > 0 && <span className="font-mono text-text-muted">Runs: {words.join(" ")}</span>}
        </>
      )}
    </Field>
  );
}
