import { useId, useState } from "react";
import type { DeputyInstance } from "../../services/deputy/records";
import { FormPanel, Field, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastError } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { CharterFields } from "./CharterFields";
import { charterEditArgs, charterFormOf } from "./charter";
import type { DeputyDeps } from "./deps";

export interface EditCharterFormProps {
  instance: DeputyInstance;
  deps: DeputyDeps;
  /** Gives the read it asks for: the form stays busy until it lands. */
  onSaved: () => Promise<unknown>;
  onCancel: () => void;
}

export function EditCharterForm({ instance, deps, onSaved, onCancel }: EditCharterFormProps) {
  const id = useId();
  const [goal, setGoal] = useState(instance.goal);
  const [form, setForm] = useState(() => charterFormOf(instance));
  const [error, setError] = useState<string | null>(null);
  const save = useAction((changes: Parameters<DeputyDeps["edit"]>[1]) => deps.edit(instance.id, changes), { onSuccess: onSaved, onFailure: toastError });
  const busy = save.busy;

  const submit = () => {
    const trimmed = goal.trim();
    const goalChanged = trimmed !== "" && trimmed !== instance.goal;
    const charterArgs = charterEditArgs(instance, form);
    if (!goalChanged && charterArgs.length === 0) return setError("Nothing to save.");
    setError(null);
    void save.run({ ...(goalChanged ? { goal: trimmed } : {}), charterArgs });
  };

  return (
    <div data-testid="deputy-edit-form" className="h-full">
      <FormPanel title="Edit goal and charter" submitLabel="Save changes" busy={busy} error={error} onClose={onCancel} onSubmit={submit}>
        <Field label="Goal" htmlFor={`${id}-goal`}>
          <Input id={`${id}-goal`} className={fieldClass} value={goal} disabled={busy} onChange={(e) => setGoal(e.target.value)} />
        </Field>
        <CharterFields form={form} disabled={busy} onChange={setForm} />
      </FormPanel>
    </div>
  );
}
