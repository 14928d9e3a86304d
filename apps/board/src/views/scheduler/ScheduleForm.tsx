import { useEffect, useMemo, useState } from "react";
import { useContextProjects } from "../../contexts/projects";
import { failWith, ok, type Result } from "../../bridge/result";
import {
  schedulerCreate,
  schedulerUpdate,
  type Schedule,
  type ScheduleTask,
  type Trigger,
} from "../../services/scheduler/client";
import { sequenceList } from "../../services/sequence/client";
import { keepIfListed, type SequenceSpec } from "../../services/sequence/records";
import { useEnabledProviders, useModelCatalogue } from "../../services/workers/hooks";
import { emptyWorkerRunForm, validateWorkerRun, workerRunPayload, type WorkerRunForm } from "../../services/workers/worker-run";
import { WorkerRunFields } from "../../services/workers/WorkerRunFields";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { SequenceInputForm } from "../sequence/SequenceInputForm";
import { newTriggerForm, scheduleName, triggerChanged, triggerFormOf, validateTrigger, type TriggerForm } from "./model";

function TriggerEditor({ value, onChange }: { value: TriggerForm; onChange: (change: Partial<TriggerForm>) => void }) {
  return (
    <Field label="Trigger">
      <div className="flex flex-col gap-2">
        <Select
          aria-label="Trigger"
          className={fieldClass}
          value={value.mode}
          onChange={(e) => onChange({ mode: e.target.value as TriggerForm["mode"] })}
        >
          <option value="interval">Interval</option>
          <option value="cron">Cron</option>
          <option value="once">Once</option>
        </Select>
        {value.mode === "interval" && (
          <Input aria-label="Interval" className={fieldClass} placeholder="1h, e.g. 30s, 5m, 2h, 1d" value={value.interval} onChange={(e) => onChange({ interval: e.target.value })} />
        )}
        {value.mode === "cron" && (
          <>
            <Input aria-label="Cron expression" className={fieldClass} placeholder="0 9 * * *" value={value.cron} onChange={(e) => onChange({ cron: e.target.value })} />
            <Input
              aria-label="Timezone"
              className={fieldClass}
              placeholder="Timezone (optional), e.g. America/Denver"
              value={value.timezone}
              onChange={(e) => onChange({ timezone: e.target.value })}
            />
          </>
        )}
        {value.mode === "once" && (
          // Seconds are kept, so an edit that leaves the time alone keeps the same instant.
          <Input type="datetime-local" step={1} aria-label="Date and time" className={fieldClass} value={value.at} onChange={(e) => onChange({ at: e.target.value })} />
        )}
      </div>
    </Field>
  );
}

export interface ScheduleFormProps {
  editing: Schedule | null;
  selectedContextId: string | null;
  onClose: () => void;
  /** Gives the read it asks for: the form stays busy until it lands. */
  onSaved: () => Promise<unknown>;
}

export function ScheduleForm({ editing, selectedContextId, onClose, onSaved }: ScheduleFormProps) {
  const creating = editing === null;
  const initialTrigger = useMemo(() => (editing ? triggerFormOf(editing) : newTriggerForm), [editing]);
  const [name, setName] = useState(editing?.name ?? "");
  const [taskKind, setTaskKind] = useState<"worker" | "sequence-start">("worker");
  const [worker, setWorker] = useState<WorkerRunForm>(emptyWorkerRunForm);
  const [sequenceProject, setSequenceProject] = useState("");
  const [sequence, setSequence] = useState("");
  const [specs, setSpecs] = useState<SequenceSpec[]>([]);
  // The input form's JSON, or null while its raw text is not valid JSON.
  const [input, setInput] = useState<string | null>("{}");
  const [trigger, setTrigger] = useState<TriggerForm>(initialTrigger);
  // What the form's own checks found before anything ran.
  const [checkError, setCheckError] = useState<string | null>(null);
  const providers = useEnabledProviders();
  const models = useModelCatalogue();
  const { projects, nameById, contextOfProject, loaded: projectsLoaded } = useContextProjects({ enabled: creating });

  useEffect(() => {
    if (!creating || taskKind !== "sequence-start") return;
    if (sequenceProject !== "" && !projectsLoaded) return;
    let live = true;
    const context = sequenceProject !== "" ? contextOfProject.get(sequenceProject) : null;
    void sequenceList(sequenceProject !== "" ? { project: sequenceProject, ...(context ? { context } : {}) } : {}).then((answer) => {
      if (!live || !answer.ok) return;
      setSpecs(answer.value);
      setSequence((current) => keepIfListed(current, answer.value));
    });
    return () => {
      live = false;
    };
  }, [creating, taskKind, sequenceProject, projectsLoaded, contextOfProject]);

  const task = async (): Promise<{ ok: true; task: ScheduleTask; project: string | null } | { ok: false; error: string }> => {
    if (taskKind === "worker") {
      const run = await validateWorkerRun(worker, projects, models[worker.provider]);
      if (!run.ok) return { ok: false, error: run.error };
      return { ok: true, task: { kind: "worker", payload: workerRunPayload(run.value) }, project: run.value.projectId ?? null };
    }
    if (sequence === "") return { ok: false, error: "Select a sequence." };
    if (input === null) return { ok: false, error: "Input must be valid JSON." };
    return {
      ok: true,
      task: { kind: "sequence-start", sequence, input, ...(sequenceProject !== "" ? { project: sequenceProject } : {}) },
      project: sequenceProject !== "" ? sequenceProject : null,
    };
  };

  // The whole submit is one action: the checks that need a run (the worker's model) and the save.
  const save = useAction(
    async (validated: Trigger | null): Promise<Result<string>> => {
      const trimmed = name.trim();
      if (editing) {
        const answer = await schedulerUpdate(editing.id, { ...(trimmed !== "" ? { name: trimmed } : {}), ...(validated ? { trigger: validated } : {}) });
        return answer.ok ? ok("Schedule updated") : answer;
      }
      const made = await task();
      if (!made.ok) return failWith(made.error);
      if (!validated) return failWith("A trigger is required.");
      const contextId = (made.project !== null ? contextOfProject.get(made.project) : null) ?? selectedContextId;
      const answer = await schedulerCreate({ ...(trimmed !== "" ? { name: trimmed } : {}), trigger: validated, task: made.task, contextId });
      return answer.ok ? ok("Schedule created") : answer;
    },
    {
      onSuccess: (done) => {
        toastSuccess(done);
        return onSaved();
      },
    },
  );
  const error = checkError ?? (save.state.kind === "failed" ? save.state.message : null);

  const submit = () => {
    // An edit that leaves the trigger alone sends none: the schedule keeps its exact
    // interval, and a one-time run already past is not armed again.
    const sendTrigger = creating || triggerChanged(trigger, initialTrigger);
    const validated = sendTrigger ? validateTrigger(trigger) : null;
    if (validated && !validated.ok) return setCheckError(validated.error);
    setCheckError(null);
    void save.run(validated ? validated.trigger : null);
  };

  const title = editing ? `edit schedule, ${scheduleName(editing)}` : "new schedule";
  return (
    <FormPanel
      title={title}
      submitLabel={editing ? "Save changes" : "Create schedule"}
      busy={save.busy}
      error={error}
      onClose={onClose}
      onSubmit={submit}
    >
      <Field label="Name" htmlFor="sched-name" hint="Optional label.">
        <Input id="sched-name" className={fieldClass} placeholder="nightly review" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      {creating && (
        <>
          <Field label="Task" htmlFor="sched-task">
            <Select id="sched-task" className={fieldClass} value={taskKind} onChange={(e) => setTaskKind(e.target.value as "worker" | "sequence-start")}>
              <option value="worker">Worker</option>
              <option value="sequence-start">Sequence</option>
            </Select>
          </Field>
          {taskKind === "worker" ? (
            <WorkerRunFields
              idPrefix="sched"
              value={worker}
              projects={projects}
              projectLabels={Object.fromEntries(nameById)}
              providers={providers}
              models={models}
              onChange={(change) => setWorker((w) => ({ ...w, ...change }))}
            />
          ) : (
            <>
              <Field label="Project" htmlFor="sched-seq-project" hint="Attributes the run, and surfaces that repo's own sequences.">
                <Select
                  id="sched-seq-project"
                  className={fieldClass}
                  value={sequenceProject}
                  onChange={(e) => setSequenceProject(e.target.value)}
                >
                  <option value="">None (global sequences only)</option>
                  {projects.map((p) => (
                    <option key={p.id} value={p.id}>
                      {nameById.get(p.id) ?? p.name}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label="Sequence" htmlFor="sched-sequence">
                <Select
                  id="sched-sequence"
                  className={fieldClass}
                  value={sequence}
                  onChange={(e) => setSequence(e.target.value)}
                >
                  <option value="" disabled>
                    Select a sequence…
                  </option>
                  {specs.map((spec) => (
                    <option key={spec.name} value={spec.name}>
                      {spec.name}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label="Input" hint="The sequence's start input.">
                {/* Started afresh for each project and sequence. */}
                <SequenceInputForm
                  key={`${sequenceProject}|${sequence}`}
                  descriptor={specs.find((spec) => spec.name === sequence) ?? null}
                  onChange={setInput}
                  projects={projects}
                  defaultProjectId={sequenceProject === "" ? undefined : sequenceProject}
                  runProjectId={sequenceProject === "" ? undefined : sequenceProject}
                />
              </Field>
            </>
          )}
        </>
      )}
      <TriggerEditor value={trigger} onChange={(change) => setTrigger((t) => ({ ...t, ...change }))} />
    </FormPanel>
  );
}
