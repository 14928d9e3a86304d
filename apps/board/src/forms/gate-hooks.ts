// The reads behind the gate panel: the step's definition, the gate form with
// its debounced preview, and the gate brief. Answers for another gate are dropped.
import { mapResult, type Result } from "../bridge/result";
import {
  sequenceDescribe,
  sequenceGateBrief,
  sequenceGateForm,
  type GateBrief,
  type GateFormField,
  type GateFormReport,
} from "../services/sequence/client";
import { useOwnedState } from "../ui/owned-state";
import { useDebouncedValue } from "../utils/debounce";
import { hashKey, readErrorOf, useRead } from "../utils/reads";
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

const readDefinition = (sequenceName: string, projectId: string | null, stepName: string) => async (): Promise<Result<DefinitionState>> => {
  const result = await sequenceDescribe(sequenceName, projectId ?? undefined);
  if (!result.ok) return result;
  const step = stepOfDefinition(result.value, stepName);
  return {
    ok: true,
    value: {
      kind: "ready",
      schema: step && isPlainObject(step.ackJsonSchema) ? step.ackJsonSchema : null,
      actions: step && Array.isArray(step.actions) ? gateActionsOf(step.actions) : null,
      showPrompt: step?.showPrompt === true,
    },
  };
};

// Read when the step shown changes, not again when the panel is shown again.
export function useGateDefinition(sequenceName: string, projectId: string | null, stepName: string): DefinitionState {
  const read = useRead(readDefinition(sequenceName, projectId, stepName), { key: ["describe", sequenceName, projectId, stepName], readOnReturn: false });
  if (read.state.kind === "failed") return { kind: "error", message: read.state.message };
  return read.value ?? { kind: "loading" };
}

export const wrongStepText = (name: string) => `gate-form answered for step '${name}'`;

/** Null when the answer is for this gate, else the refusal. */
function refusal(report: GateFormReport, stepName: string, stepRunId: string | null): string | null {
  if (report.stepName !== stepName || (stepRunId !== null && report.stepRunId !== stepRunId)) return wrongStepText(report.stepName);
  return null;
}

/** `older`: the preview was made for other values than those shown (newer ones are typed or on their way). */
export type PreviewState = { kind: "shown"; preview: GateFormReport["preview"]; older: boolean } | { kind: "failed"; message: string };

export interface GateFormState {
  fields: GateFormField[] | null;
  values: FormValues;
  preview: PreviewState;
  setValue: (key: string, value: FormValue | undefined) => void;
}

/** The gate form's answer, or the refusal of one for another gate as a failure. */
const readGateForm = (runId: string, stepName: string, stepRunId: string | null, values?: FormValues) => async (): Promise<Result<GateFormReport>> => {
  const result = await sequenceGateForm(runId, values);
  if (!result.ok) return result;
  const refused = refusal(result.value, stepName, stepRunId);
  return refused === null ? result : { ok: false, error: new Error(refused) };
};

export function useGateForm(options: {
  runId: string;
  stepName: string;
  stepRunId: string | null;
  enabled: boolean;
  initialFormDefaults?: Readonly<Record<string, unknown>>;
  previewDelayMs: number;
}): GateFormState {
  const { runId, stepName, stepRunId, enabled, initialFormDefaults, previewDelayMs } = options;
  const gateKey = ["gate-form", runId, stepName, stepRunId, enabled];
  const first = useRead(readGateForm(runId, stepName, stepRunId), { key: gateKey, enabled, readOnReturn: false });
  const form = enabled ? (first.value?.form ?? null) : null;
  const fields = form?.fields ?? null;
  // The operator's values, null until the first edit; they belong to this gate and its form.
  const [edited, setEdited] = useOwnedState<FormValues | null>(hashKey(gateKey), null);
  const values = edited ?? (fields === null ? {} : initialFormValues(fields, initialFormDefaults ?? {}));
  const valuesText = JSON.stringify(values);

  // A preview is asked only for values the operator settled on, and only when the
  // first answer had one; the first edit never sends the values from before it.
  const settled = useDebouncedValue(valuesText, previewDelayMs);
  const wantPreview = edited !== null && first.value !== null && first.value.preview !== null && settled === valuesText;
  // Each preview is held with the values it was made for.
  const readPreview = readGateForm(runId, stepName, stepRunId, JSON.parse(settled) as FormValues);
  const later = useRead(async () => mapResult(await readPreview(), (report) => ({ report, valuesText: settled })), {
    key: [...gateKey, settled],
    enabled: enabled && wantPreview,
    onKeyChange: "keep",
    readOnReturn: false,
  });
  const failed = readErrorOf(later.state);
  const firstValuesText = fields === null ? "{}" : JSON.stringify(initialFormValues(fields, initialFormDefaults ?? {}));
  const preview: PreviewState =
    failed !== null
      ? { kind: "failed", message: failed }
      : later.value !== null
        ? { kind: "shown", preview: later.value.report.preview, older: later.value.valuesText !== valuesText }
        : { kind: "shown", preview: first.value?.preview ?? null, older: firstValuesText !== valuesText };

  const setValue = (key: string, value: FormValue | undefined) => {
    if (fields === null) return;
    const before = values;
    setEdited((owned) => editFormValues(fields, owned ?? before, key, value));
  };
  return { fields, values, preview, setValue };
}

const readGateBrief = (runId: string, stepName: string, stepRunId: string | null) => async (): Promise<Result<GateBrief["brief"]>> => {
  const result = await sequenceGateBrief(runId);
  if (!result.ok) return result;
  return { ok: true, value: result.value.stepName === stepName && result.value.stepRunId === stepRunId ? result.value.brief : null };
};

export function useGateBrief(runId: string, stepName: string, stepRunId: string | null): GateBrief["brief"] {
  const read = useRead(readGateBrief(runId, stepName, stepRunId), {
    key: ["gate-brief", runId, stepName, stepRunId],
    enabled: stepRunId !== null,
    readOnReturn: false,
  });
  return stepRunId === null ? null : read.value;
}
