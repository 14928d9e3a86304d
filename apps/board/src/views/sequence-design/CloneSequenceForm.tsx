import { useState } from "react";
import type { ContextId } from "../../contexts/types";
import { cloneSequence } from "../../services/sequence/design";
import type { SequenceSpec } from "../../services/sequence/records";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastSuccess, toastWarning } from "../../ui/toast-store";
import { originLabel, originOf, scopeOfOrigin, stripStagedPaths, validateSequenceName } from "./model";
import { ShadowWarning } from "./ShadowWarning";
import type { MutationReport } from "./SpecEditorPanel";

export interface CloneSequenceFormProps {
  spec: SequenceSpec;
  contextId: ContextId;
  builtinNames: ReadonlySet<string>;
  onClose: () => void;
  onCloned: (report: MutationReport) => void;
}

export function CloneSequenceForm({ spec, contextId, builtinNames, onClose, onCloned }: CloneSequenceFormProps) {
  const [newName, setNewName] = useState(`${spec.name}-copy`);
  const [description, setDescription] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const origin = originLabel(spec);
  const trimmed = newName.trim();

  const submit = async () => {
    setError(null);
    setRefusal(null);
    const nameProblem = validateSequenceName(newName);
    if (nameProblem !== null) return setError(nameProblem);
    if (description.trim() === "") return setError("A description is required: the copy does not inherit the original’s.");
    const scope = scopeOfOrigin(originOf(spec), contextId);
    setBusy(true);
    try {
      const answer = await cloneSequence(spec.name, trimmed, scope, description.trim());
      if (!answer.ok) {
        if (answer.error.refusal) setRefusal(stripStagedPaths(answer.error.message, spec.name));
        else setError(answer.error.message);
        return;
      }
      toastSuccess(`Cloned ${spec.name} to ${trimmed}`);
      if (answer.value.notice !== "") toastWarning(answer.value.notice);
      onCloned({ select: { name: trimmed, scope } });
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormPanel
      title={`clone ${spec.name} (${origin})`}
      submitLabel="Clone sequence"
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <Field
        label="New name"
        htmlFor="clone-name"
        hint={`The copy lands in the same scope (${origin}), byte-identical apart from its name: and description: lines.`}
      >
        <Input id="clone-name" className={fieldClass} value={newName} onChange={(e) => setNewName(e.target.value)} />
      </Field>
      <Field
        label="Description"
        htmlFor="clone-description"
        hint="What this copy is for. The parent's own sentence is not inherited: it describes the sequence you are forking away from."
      >
        <Input
          id="clone-description"
          className={fieldClass}
          placeholder={typeof spec.description === "string" ? spec.description : undefined}
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </Field>
      {builtinNames.has(trimmed) && <ShadowWarning name={trimmed} />}
      {refusal !== null && <pre className="rounded bg-red-light px-2 py-1 whitespace-pre-wrap text-red">{refusal}</pre>}
    </FormPanel>
  );
}
