import { Zap } from "lucide-react";
import { Field, fieldClass } from "../../ui/FormPanel";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { compatibleModel, modelsFor, workerOrientations, workerProviders, type WorkerRunForm } from "./worker-run";

/** The icon of the views' worker-run actions. */
export const ZapIcon = Zap;

export interface WorkerRunFieldsProps {
  value: WorkerRunForm;
  projects: readonly { id: string; name: string }[];
  projectLabels?: Readonly<Record<string, string>>;
  onChange: (change: Partial<WorkerRunForm>) => void;
  idPrefix: string;
  providers?: readonly string[];
  models?: Readonly<Record<string, readonly string[]>>;
}

export function WorkerRunFields({ value, projects, projectLabels, onChange, idPrefix, providers = workerProviders, models }: WorkerRunFieldsProps) {
  const listFor = (provider: string) => models?.[provider] ?? modelsFor(provider);
  const id = (name: string) => `${idPrefix}-${name}`;
  return (
    <>
      <Field label="Project" htmlFor={id("project")} hint="Global runs unpinned in the orlim workspace; a project scopes the brain tools.">
        <Select id={id("project")} className={fieldClass} value={value.projectId} onChange={(e) => onChange({ projectId: e.target.value })}>
          <option value="">Global (no project)</option>
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {projectLabels?.[p.id] ?? p.name}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Prompt" htmlFor={id("prompt")}>
        <Textarea
          id={id("prompt")}
          className={fieldClass}
          rows={5}
          placeholder="What should the agent do?"
          value={value.prompt}
          onChange={(e) => onChange({ prompt: e.target.value })}
        />
      </Field>
      <Field label="Orientation" htmlFor={id("orientation")}>
        <Select id={id("orientation")} className={fieldClass} value={value.orientation} onChange={(e) => onChange({ orientation: e.target.value })}>
          {workerOrientations.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Agent" htmlFor={id("provider")} hint="Which agent harness runs the session. Switching it resets an incompatible model.">
        <Select
          id={id("provider")}
          className={fieldClass}
          value={value.provider}
          onChange={(e) => {
            const provider = e.target.value;
            onChange({ provider, model: compatibleModel(provider, value.model, listFor(provider)) });
          }}
        >
          {providers.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Model" htmlFor={id("model")}>
        <Select id={id("model")} className={fieldClass} value={value.model} onChange={(e) => onChange({ model: e.target.value })}>
          {listFor(value.provider).map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Select>
      </Field>
    </>
  );
}
