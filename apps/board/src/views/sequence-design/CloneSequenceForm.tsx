import { useState } from "react";
import { failWith, ok, type Result } from "../../bridge/result";
import type { ContextId } from "../../contexts/types";
import { cloneSequence } from "../../services/sequence/design";
import type { SequenceSpec } from "../../services/sequence/records";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastSuccess, toastWarning } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { originLabel, originOf, scopeOfOrigin, stripStagedPaths, validateSequenceName } from "./model";
import { ShadowWarning } from "./ShadowWarning";
import type { MutationReport } from "./SpecEditorPanel";

export interface CloneSequenceFormProps {
  spec: SequenceSpec;
  contextId: ContextId;
  builtinNames: ReadonlySet<string>;
  onClose: () => void;
  /** Reads the catalogue again; a promise keeps what asked for it busy until it lands. */
  onCloned: (report: MutationReport) => unknown;
}

export function CloneSequenceForm({ spec, contextId, builtinNames, onClose, onCloned }: CloneSequenceFormProps) {
  const [newName, setNewName] = useState(`${spec.name}-copy`);
  const [description, setDescription] = useState("");
  const [checkError, setCheckError] = useState<string | null>(null);
  const origin = originLabel(spec);
  const trimmed = newName.trim();
  const scope = scopeOfOrigin(originOf(spec), contextId);

  // A refusal (exit 68) is said under the fields, any other failure as the form's error.
  const clone = useAction(
    async ({ name, description }: { name: string; description: string }): Promise<Result<{ notice: string; refusal: string | null }>> => {
      const answer = await cloneSequence(spec.name, name, scope, description);
      if (answer.ok) return ok({ notice: answer.value.notice, refusal: null });
      return answer.error.refusal ? ok({ notice: "", refusal: stripStagedPaths(answer.error.message, spec.name) }) : failWith(answer.error.message);
    },
    {
      onSuccess: ({ notice, refusal }, { name }) => {
        if (refusal !== null) return;
        toastSuccess(`Cloned ${spec.name} to ${name}`);
        if (notice !== "") toastWarning(notice);
        return onCloned({ select: { name, scope } });
      },
    },
  );
  const cloned = clone.state;
  const error = checkError ?? (cloned.kind === "failed" ? cloned.message : null);
  const refusal = cloned.kind === "settled" ? cloned.answer.refusal : null;

  const submit = () => {
    const nameProblem = validateSequenceName(newName);
    const problem = nameProblem ?? (description.trim() === "" ? "A description is required: the copy does not inherit the original’s." : null);
    setCheckError(problem);
    if (problem === null) void clone.run({ name: trimmed, description: description.trim() });
  };

  return (
    <FormPanel
      title={`clone ${spec.name} (${origin})`}
      submitLabel="Clone sequence"
      busy={clone.busy}
      error={error}
      onClose={onClose}
      onSubmit={submit}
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
