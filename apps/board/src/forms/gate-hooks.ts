// The reads behind the gate panel: the step's definition, the gate form with
// its debounced preview, and the gate brief. Answers for another gate are dropped.
import { useEffect, useRef, useState } from "react";
import {
  sequenceDescribe,
  sequenceGateBrief,
  sequenceGateForm,
  type GateBrief,
  type GateFormField,
  type GateFormReport,
} from "../services/sequence/client";
import { useDebouncedValue } from "../utils/debounce";
import { editFormValues, gateActionsOf, initialFormValues, type FormValue, type FormValues, type GateAction } from "./gate-model";
import { isPlainObject } from "./schema-rules";

export type DefinitionState =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "ready"; schema: Record<string, unknown> | null; actions: GateAction[] | null; showPrompt: boolean };

export function stepOfDefinition(definition: unknown, stepName: string): Record<string, unknown> | null {
  const steps = isPlainObject(definition) && Array.isArray(definition.steps) ? definition.steps : [];
  return (steps.find((s) => isPlainObject(s) && s.name === stepName) as Record<string, unknown> | undefined) ?? null;
}

export function useGateDefinition(sequenceName: string, projectId: string | null, stepName: string): DefinitionState {
  const [state, setState] = useState<DefinitionState>({ kind: "loading" });
  useEffect(() => {
    let active = true;
    setState({ kind: "loading" });
    void sequenceDescribe(sequenceName, projectId ?? undefined).then((result) => {
      if (!active) return;
      if (!result.ok) return setState({ kind: "error", message: result.error.message });
      const step = stepOfDefinition(result.value, stepName);
      setState({
        kind: "ready",
        schema: step && isPlainObject(step.ackJsonSchema) ? step.ackJsonSchema : null,
        actions: step && Array.isArray(step.actions) ? gateActionsOf(step.actions) : null,
        showPrompt: step?.showPrompt === true,
      });
    });
    return () => {
      active = false;
    };
  }, [sequenceName, projectId, stepName]);
  return state;
}

export const wrongStepText = (name: string) => `gate-form answered for step '${name}'`;

/** Null when the answer is for this gate, else the refusal. */
function refusal(report: GateFormReport, stepName: string, stepRunId: string | null): string | null {
  if (report.stepName !== stepName || (stepRunId !== null && report.stepRunId !== stepRunId)) return wrongStepText(report.stepName);
  return null;
}

export type PreviewState = { kind: "shown"; preview: GateFormReport["preview"] } | { kind: "failed"; message: string };

export interface GateFormState {
  fields: GateFormField[] | null;
  values: FormValues;
  preview: PreviewState;
  setValue: (key: string, value: FormValue | undefined) => void;
}

export function useGateForm(options: {
  runId: string;
  stepName: string;
  stepRunId: string | null;
  enabled: boolean;
  initialFormDefaults?: Readonly<Record<string, unknown>>;
  previewDelayMs: number;
}): GateFormState {
  const { runId, stepName, stepRunId, enabled, initialFormDefaults, previewDelayMs } = options;
  const [fields, setFields] = useState<GateFormField[] | null>(null);
  const [values, setValues] = useState<FormValues>({});
  const [touched, setTouched] = useState(false);
  const [hasPreview, setHasPreview] = useState(false);
  const [preview, setPreview] = useState<PreviewState>({ kind: "shown", preview: null });
  const defaultsKey = JSON.stringify(initialFormDefaults ?? {});

  useEffect(() => {
    setFields(null);
    setValues({});
    setTouched(false);
    setHasPreview(false);
    setPreview({ kind: "shown", preview: null });
    if (!enabled) return;
    let active = true;
    void sequenceGateForm(runId).then((result) => {
      if (!active || !result.ok || refusal(result.value, stepName, stepRunId) !== null || result.value.form === null) return;
      const formFields = result.value.form.fields;
      setFields(formFields);
      setValues(initialFormValues(formFields, JSON.parse(defaultsKey) as Record<string, unknown>));
      setHasPreview(result.value.preview !== null);
      setPreview({ kind: "shown", preview: result.value.preview });
    });
    return () => {
      active = false;
    };
  }, [runId, stepName, stepRunId, enabled, defaultsKey]);

  const settled = useDebouncedValue(JSON.stringify(values), previewDelayMs);
  // Only a change of the settled values asks for a preview; the first edit
  // itself (touched turning true) must not send the values from before it.
  const gate = useRef({ touched, hasPreview });
  gate.current = { touched, hasPreview };
  useEffect(() => {
    if (!gate.current.touched || !gate.current.hasPreview) return;
    let active = true;
    void sequenceGateForm(runId, JSON.parse(settled)).then((result) => {
      if (!active) return;
      if (!result.ok) return setPreview({ kind: "failed", message: result.error.message });
      const refused = refusal(result.value, stepName, stepRunId);
      if (refused !== null) return setPreview({ kind: "failed", message: refused });
      setPreview({ kind: "shown", preview: result.value.preview });
    });
    return () => {
      active = false;
    };
    // The preview follows the settled values only.
  }, [settled]);

  const setValue = (key: string, value: FormValue | undefined) => {
    if (fields === null) return;
    setValues((before) => editFormValues(fields, before, key, value));
    setTouched(true);
  };
  return { fields, values, preview, setValue };
}

export function useGateBrief(runId: string, stepName: string, stepRunId: string | null): GateBrief["brief"] {
  const [brief, setBrief] = useState<GateBrief["brief"]>(null);
  useEffect(() => {
    setBrief(null);
    if (stepRunId === null) return;
    let active = true;
    void sequenceGateBrief(runId).then((result) => {
      if (!active || !result.ok) return;
      if (result.value.stepName === stepName && result.value.stepRunId === stepRunId) setBrief(result.value.brief);
    });
    return () => {
      active = false;
    };
  }, [runId, stepName, stepRunId]);
  return brief;
}
