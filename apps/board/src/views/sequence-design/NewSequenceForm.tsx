import { useState } from "react";
import { failWith } from "../../bridge/result";
import { createSequence } from "../../services/sequence/design";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastSuccess, toastWarning } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { newSequenceTemplate, validateSequenceName, type SpecScope } from "./model";
import { ScopeSelect, scopeOfChoice, type ScopeChoice } from "./ScopeSelect";
import { ShadowWarning } from "./ShadowWarning";
import type { MutationReport } from "./SpecEditorPanel";
import { YamlEditor } from "./YamlEditor";

export interface NewSequenceFormProps {
  choice: ScopeChoice;
  builtinNames: ReadonlySet<string>;
  onClose: () => void;
  /** Reads the catalogue again; a promise keeps what asked for it busy until it lands. */
  onCreated: (report: MutationReport) => unknown;
}

export function NewSequenceForm({ choice, builtinNames, onClose, onCreated }: NewSequenceFormProps) {
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [scopeValue, setScopeValue] = useState("");
  // Null until the operator edits the source; until then it follows the template.
  const [edited, setEdited] = useState<string | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const trimmed = name.trim();
  const source = edited ?? newSequenceTemplate(trimmed === "" ? "my-sequence" : trimmed, description);

  const create = useAction(
    async ({ name, scope, text }: { name: string; scope: SpecScope; text: string }) => {
      const answer = await createSequence(name, scope, text);
      return answer.ok ? answer : failWith(answer.error.message);
    },
    {
      onSuccess: (answer, { name, scope }) => {
        toastSuccess(`Created ${name}`);
        if (answer.notice !== "") toastWarning(answer.notice);
        return onCreated({ select: { name, scope } });
      },
    },
  );
  const error = checkError ?? (create.state.kind === "failed" ? create.state.message : null);

  const submit = () => {
    const problem = validateSequenceName(name);
    setCheckError(problem);
    if (problem === null) void create.run({ name: trimmed, scope: scopeOfChoice(scopeValue, choice), text: source });
  };

  return (
    <FormPanel title="new sequence" submitLabel="Create sequence" busy={create.busy} error={error} onClose={onClose} onSubmit={submit}>
      <Field label="Name" htmlFor="new-sequence-name" hint="Must match the source's own name: line, create refuses a mismatch.">
        <Input id="new-sequence-name" autoFocus className={fieldClass} placeholder="nightly-triage" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field
        label="Description"
        htmlFor="new-sequence-description"
        hint="Optional. Seeds the source's description: line, which is what the catalog shows. The editor below wins once you have touched it."
      >
        <Input
          id="new-sequence-description"
          className={fieldClass}
          placeholder="Triage last night's failures and open one issue per cause."
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </Field>
      <ScopeSelect
        id="new-sequence-scope"
        label="Scope"
        value={scopeValue}
        onChange={setScopeValue}
        choice={choice}
        globalHint="Writes into ~/.orlim/sequences, available everywhere on this host."
      />
      {builtinNames.has(trimmed) && <ShadowWarning name={trimmed} />}
      <Field label="Source" grow>
        <div className="h-72 min-h-0">
          <YamlEditor value={source} onChange={setEdited} label="new sequence source" />
        </div>
      </Field>
    </FormPanel>
  );
}
