import { useId, useLayoutEffect, useRef, useState } from "react";
import { jsonFailureHint } from "../../forms/content-failure";
import { SchemaForm, type SchemaFormProject } from "../../forms/SchemaForm";
import { applySchemaRules, isPlainObject, propertiesOf } from "../../forms/schema-rules";
import type { SequenceSpec } from "../../services/sequence/records";
import { parseJsonInput } from "../../services/sequence/run-target";
import { useAvailableProviders } from "../../services/workers/hooks";
import { Textarea } from "../../ui/Textarea";
import { expectedInputShape, initialRunInput, inputObjectSchema } from "./input-model";
import { Checkbox } from "../../ui/Checkbox";

const compactInput = (text: string): string | null => {
  const parsed = parseJsonInput(text);
  return parsed.ok ? (JSON.stringify(parsed.value) ?? null) : null;
};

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

// Takes its seed once: a caller that changes the seed or the project gives it a new key. A
// descriptor that changes (read again, or landing after the form is shown) is taken up in place:
// the raw-JSON switch stays, and so does what the operator entered; an untouched form starts
// again from the new descriptor's first value.
export function SequenceInputForm({ descriptor, onChange, projects, defaultProjectId, runProjectId, seedValue }: SequenceInputFormProps) {
  const providers = useAvailableProviders();
  const described = inputObjectSchema(descriptor);
  const describedText = JSON.stringify(described);
  const [schema, setSchema] = useState(described);
  const [schemaText, setSchemaText] = useState(describedText);
  const [value, setValue] = useState<unknown>(() => initialRunInput(schema, { defaultProjectId }, seedValue));
  // The operator's switch; a form without a schema shows the text whatever it says.
  const [raw, setRaw] = useState(false);
  const [text, setText] = useState(() => JSON.stringify(value, null, 2) ?? "");
  const [failure, setFailure] = useState<string | null>(null);
  const [edited, setEdited] = useState(false);
  const report = useRef(onChange);
  report.current = onChange;
  const id = useId();

  if (describedText !== schemaText) {
    setSchemaText(describedText);
    setSchema(described);
    if (edited) {
      // Text typed while there was no schema stays in front of the operator.
      if (schema === null) setRaw(true);
    } else {
      const first = initialRunInput(described, { defaultProjectId }, seedValue);
      setValue(first);
      setText(JSON.stringify(first, null, 2) ?? "");
      setFailure(null);
    }
  }

  // The input is what the form shows: the raw text while it is shown (null while it does not
  // parse), else the value. It is reported when the form starts and whenever it changes, in the
  // commit itself so that a caller never holds an older one; a view shown again reports the
  // same input again.
  const showsText = raw || schema === null;
  const input = showsText ? compactInput(text) : (JSON.stringify(value) ?? null);
  useLayoutEffect(() => {
    report.current(input);
  }, [input]);

  const editValue = (next: unknown) => {
    setEdited(true);
    setValue(next);
  };

  const changeText = (next: string) => {
    setEdited(true);
    setText(next);
    const parsed = parseJsonInput(next);
    if (parsed.ok) setFailure(null);
    else setFailure(`${parsed.error.message}. Expected ${expectedInputShape(schema)}. ${jsonFailureHint(next)}`);
  };

  const switchRaw = (on: boolean) => {
    if (on) {
      setText(JSON.stringify(value, null, 2) ?? "");
      setFailure(null);
    } else {
      const parsed = parseJsonInput(text);
      // Text that does not parse leaves the value, which the form shows, and which is the input again.
      if (!parsed.ok) setValue(value);
      else setValue(isPlainObject(parsed.value) && schema !== null ? applySchemaRules(propertiesOf(schema), parsed.value, { defaultProjectId }) : parsed.value);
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
          onChange={editValue}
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
