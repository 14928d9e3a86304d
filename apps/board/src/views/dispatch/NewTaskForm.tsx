import { useState } from "react";
import { useContextProjects } from "../../contexts/projects";
import { dispatchEnqueue, dispatchErrorText } from "../../daemons/dispatch";
import { useEnabledProviders, useModelCatalogue } from "../../services/workers/hooks";
import { emptyWorkerRunForm, validateWorkerRun, workerRunPayload, type WorkerRunForm } from "../../services/workers/worker-run";
import { WorkerRunFields } from "../../services/workers/WorkerRunFields";
import { FormPanel } from "../../ui/FormPanel";
import { toastSuccess } from "../../ui/toast-store";

export interface NewTaskFormProps {
  selectedContextId: string | null;
  onClose: () => void;
  onQueued: () => void;
}

export function NewTaskForm({ selectedContextId, onClose, onQueued }: NewTaskFormProps) {
  const [form, setForm] = useState<WorkerRunForm>(emptyWorkerRunForm);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const providers = useEnabledProviders();
  const models = useModelCatalogue();
  const { projects, nameById, contextOfProject } = useContextProjects();

  const submit = async () => {
    setError(null);
    setBusy(true);
    try {
      const run = await validateWorkerRun(form, projects, models[form.provider]);
      if (!run.ok) {
        setError(run.error);
        return;
      }
      const contextId = (run.value.projectId !== undefined ? contextOfProject.get(run.value.projectId) : null) ?? selectedContextId;
      const answer = await dispatchEnqueue(workerRunPayload(run.value), contextId != null ? { contextId } : {});
      if (!answer.ok) {
        setError(dispatchErrorText(answer.error));
        return;
      }
      toastSuccess(`Job queued, ${answer.value.slice(0, 8)}`);
      onQueued();
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormPanel title="new task" submitLabel="Queue task" busy={busy} error={error} onClose={onClose} onSubmit={() => void submit()}>
      <WorkerRunFields
        idPrefix="task"
        value={form}
        projects={projects}
        projectLabels={Object.fromEntries(nameById)}
        providers={providers}
        models={models}
        onChange={(change) => setForm((f) => ({ ...f, ...change }))}
      />
    </FormPanel>
  );
}
