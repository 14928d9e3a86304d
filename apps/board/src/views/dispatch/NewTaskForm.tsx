import { useState } from "react";
import { failWith, type Result } from "../../bridge/result";
import { useContextProjects } from "../../contexts/projects";
import { dispatchEnqueue, dispatchErrorText } from "../../daemons/dispatch";
import { useEnabledProviders, useModelCatalogue } from "../../services/workers/hooks";
import { emptyWorkerRunForm, validateWorkerRun, workerRunPayload, type WorkerRunForm } from "../../services/workers/worker-run";
import { WorkerRunFields } from "../../services/workers/WorkerRunFields";
import { FormPanel } from "../../ui/FormPanel";
import { toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";

export interface NewTaskFormProps {
  selectedContextId: string | null;
  onClose: () => void;
  /** Gives the read it asks for: the form stays busy until it lands. */
  onQueued: () => Promise<unknown>;
}

export function NewTaskForm({ selectedContextId, onClose, onQueued }: NewTaskFormProps) {
  const [form, setForm] = useState<WorkerRunForm>(emptyWorkerRunForm);
  const providers = useEnabledProviders();
  const models = useModelCatalogue();
  const { projects, nameById, contextOfProject } = useContextProjects();

  // The check that needs a run (the working folder) and the enqueue are one action.
  const queue = useAction(
    async (): Promise<Result<string>> => {
      const run = await validateWorkerRun(form, projects, models[form.provider]);
      if (!run.ok) return failWith(run.error);
      const contextId = (run.value.projectId !== undefined ? contextOfProject.get(run.value.projectId) : null) ?? selectedContextId;
      const answer = await dispatchEnqueue(workerRunPayload(run.value), contextId != null ? { contextId } : {});
      return answer.ok ? answer : failWith(dispatchErrorText(answer.error));
    },
    {
      onSuccess: (id) => {
        toastSuccess(`Job queued, ${id.slice(0, 8)}`);
        return onQueued();
      },
    },
  );
  const error = queue.state.kind === "failed" ? queue.state.message : null;

  return (
    <FormPanel title="new task" submitLabel="Queue task" busy={queue.busy} error={error} onClose={onClose} onSubmit={() => void queue.run()}>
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
