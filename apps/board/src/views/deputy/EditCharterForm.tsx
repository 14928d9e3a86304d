import { useId, useState } from "react";
import type { DeputyInstance } from "../../services/deputy/records";
import { FormPanel, Field, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastError } from "../../ui/toast-store";
import { CharterFields } from "./CharterFields";
import { charterEditArgs, charterFormOf } from "./charter";
import type { DeputyDeps } from "./deps";

export interface EditCharterFormProps {
  instance: DeputyInstance;
  deps: DeputyDeps;
  onSaved: () => void;
  onCancel: () => void;
}

export function EditCharterForm({ instance, deps, onSaved, onCancel }: EditCharterFormProps) {
  const id = useId();
  const [goal, setGoal] = useState(instance.goal);
  const [form, setForm] = useState(() => charterFormOf(instance));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async () => {
    const trimmed = goal.trim();
    const goalChanged = trimmed !== "" && trimmed !== instance.goal;
    const charterArgs = charterEditArgs(instance, form);
    if (!goalChanged && charterArgs.length === 0) return setError("Nothing to save.");
    setBusy(true);
    setError(null);
    const answer = await deps.edit(instance.id, { ...(goalChanged ? { goal: trimmed } : {}), charterArgs });
    setBusy(false);
    if (!answer.ok) return void toastError(answer.error.message);
    onSaved();
  };

  return (
    <div data-testid="deputy-edit-form" className="h-full">
      <FormPanel title="Edit goal and charter" submitLabel="Save changes" busy={busy} error={error} onClose={onCancel} onSubmit={() => void submit()}>
        <Field label="Goal" htmlFor={`${id}-goal`}>
          <Input id={`${id}-goal`} className={fieldClass} value={goal} disabled={busy} onChange={(e) => setGoal(e.target.value)} />
        </Field>
        <CharterFields form={form} disabled={busy} onChange={setForm} />
      </FormPanel>
    </div>
  );
}
