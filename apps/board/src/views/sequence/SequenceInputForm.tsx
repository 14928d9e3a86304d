import { useEffect, useId, useRef, useState } from "react";
import { jsonFailureHint } from "../../forms/content-failure";
import { SchemaForm, type SchemaFormProject } from "../../forms/SchemaForm";
import { applySchemaRules, isPlainObject, propertiesOf } from "../../forms/schema-rules";
import type { SequenceSpec } from "../../services/sequence/records";
import { parseJsonInput } from "../../services/sequence/run-target";
import { useAvailableProviders } from "../../services/workers/hooks";
import { Textarea } from "../../ui/Textarea";
import { expectedInputShape, initialRunInput, inputObjectSchema } from "./input-model";
import { Checkbox } from "../../ui/Checkbox";

export interface SequenceInputFormProps {
  descriptor: SequenceSpec | null;
  /** The input as compact JSON, or null while the raw text is not valid JSON. */
  onChange: (json: string | null) => void;
  projects: readonly SchemaFormProject[];
  defaultProjectId?: string;
  runProjectId?: string;
  /** Initial members over the schema's defaults; without a schema, the first value itself. */
  seedValue?: unknown;
}

// Takes its props once: a caller that changes the descriptor or seed gives it a new key.
export function SequenceInputForm({ descriptor, onChange, projects, defaultProjectId, runProjectId, seedValue }: SequenceInputFormProps) {
  const providers = useAvailableProviders();
  const [schema] = useState(() => inputObjectSchema(descriptor));
  const [value, setValue] = useState<unknown>(() => initialRunInput(schema, { defaultProjectId }, seedValue));
  const [raw, setRaw] = useState(schema === null);
  const [text, setText] = useState(() => JSON.stringify(value, null, 2) ?? "");
  const [failure, setFailure] = useState<string | null>(null);
  const report = useRef(onChange);
  report.current = onChange;
  const id = useId();

  useEffect(() => {
    report.current(JSON.stringify(value) ?? null);
    // The first value is reported once; later ones as they change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const changeValue = (next: unknown) => {
    setValue(next);
    report.current(JSON.stringify(next) ?? null);
  };

  const changeText = (next: string) => {
    setText(next);
    const parsed = parseJsonInput(next);
    if (parsed.ok) {
      setFailure(null);
      report.current(JSON.stringify(parsed.value) ?? null);
    } else {
      setFailure(`${parsed.error.message}. Expected ${expectedInputShape(schema)}. ${jsonFailureHint(next)}`);
      report.current(null);
    }
  };

  const switchRaw = (on: boolean) => {
    if (on) {
      setText(JSON.stringify(value, null, 2) ?? "");
      setFailure(null);
    } else {
      const parsed = parseJsonInput(text);
      // Text that does not parse leaves the value, which the form shows, and which is the input again.
      if (!parsed.ok) changeValue(value);
      else changeValue(isPlainObject(parsed.value) && schema !== null ? applySchemaRules(propertiesOf(schema), parsed.value, { defaultProjectId }) : parsed.value);
    }
    setRaw(on);
  };

  return (
    <div className="flex flex-col gap-2">
      {schema !== null && (
        <label className="flex items-center gap-2 text-text-dim">
          <Checkbox checked={raw} onChange={(e) => switchRaw(e.target.checked)} />
          Raw JSON
        </label>
      )}
      {raw || schema === null ? (
        <>
          <Textarea
            id={id}
            rows={4}
            spellCheck={false}
            aria-label="Sequence input (JSON)"
            className="font-mono"
            placeholder={schema === null ? '{"topic": "…"}' : undefined}
            value={text}
            onChange={(e) => changeText(e.target.value)}
          />
          {failure !== null && (
            <p role="alert" className="text-red">
              {failure}
            </p>
          )}
        </>
      ) : (
        <SchemaForm
          schema={schema}
          value={value}
          onChange={changeValue}
          groupOptional
          projects={projects}
          defaultProjectId={defaultProjectId}
          runProjectId={runProjectId}
          availableProviders={providers}
        />
      )}
    </div>
  );
}
