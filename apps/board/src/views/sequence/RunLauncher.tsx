import { useEffect, useId, useRef, useState } from "react";
import type { ContextId } from "../../contexts/types";
import { failWith, ok, type Result } from "../../bridge/result";
import { friendlyError } from "../../services/foreman/report";
import type { Project } from "../../services/projects/client";
import { sequenceList, sequenceRun } from "../../services/sequence/client";
import { firstGateStep, hasNoEntryStep, keepIfListed, specSummary, startsWithWorker, type SequenceSpec } from "../../services/sequence/records";
import { inferProjectId, parseJsonInput, resolveRunRoot, runInputRefusal } from "../../services/sequence/run-target";
import { toastRunWarnings } from "../../services/sequence/runs";
import { useGlobalWorkingDirDefault } from "../../services/sequence/global-working-dir";
import { defaultBranch } from "../../services/source-control";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { SequenceInputForm } from "./SequenceInputForm";

export interface LaunchSeed {
  sequence: string;
  project?: string;
  input?: unknown;
}

export function launcherKey(seed: LaunchSeed | null): string {
  if (seed === null) return "blank";
  return [seed.sequence, seed.project ?? "", seed.input === undefined ? "" : JSON.stringify(seed.input)].join(":");
}

export function runDirectoryHint(projectChosen: boolean, spec: SequenceSpec | null): string {
  if (projectChosen) return "Taken from the selected project's root; clear the project to type one.";
  if (spec === null) return "Where the run is rooted, if the sequence needs a root.";
  if (hasNoEntryStep(spec)) return "Required: this sequence names no entry step, so it cannot root itself.";
  if (startsWithWorker(spec)) return "Optional: leave empty to run in a scratch directory created for this run.";
  return "Optional: this sequence mints its own scratch directory, replacing anything set here.";
}

export interface RunLauncherProps {
  seed: LaunchSeed | null;
  projects: readonly Project[] | null;
  /** Project id to its display name (with its context's name when several are shown). */
  projectLabels: ReadonlyMap<string, string>;
  /** Project id to the context it was read from. */
  contextOfProject: ReadonlyMap<string, ContextId>;
  selectedContextId: string | null;
  onClose: () => void;
  onStarted: (runId: string) => void;
}

export function RunLauncher({ seed, projects, projectLabels, contextOfProject, selectedContextId, onClose, onStarted }: RunLauncherProps) {
  const [project, setProject] = useState(seed?.project ?? "");
  const [sequence, setSequence] = useState(seed?.sequence ?? "");
  const [specs, setSpecs] = useState<SequenceSpec[]>([]);
  const [workingDir, setWorkingDir] = useState("");
  const [title, setTitle] = useState("");
  const [input, setInput] = useState<string | null>("{}");
  // A seed object for a project's root waits for the root's default branch; held with what it was made for.
  const [branchSeed, setBranchSeed] = useState<{ seed: unknown; root: string; value: unknown } | null>(null);
  const [listError, setError] = useState<string | null>(null);
  const ids = { project: useId(), sequence: useId(), dir: useId(), title: useId() };
  const listFor = useRef(0);

  useGlobalWorkingDirDefault(setWorkingDir);

  const chosenProject = projects?.find((p) => p.id === project) ?? null;
  const projectContext = (chosenProject === null ? null : contextOfProject.get(chosenProject.id)) ?? selectedContextId;

  useEffect(() => {
    if (project !== "" && projects === null) return;
    const request = ++listFor.current;
    void sequenceList(project === "" ? {} : { project, ...(projectContext ? { context: projectContext } : {}) }).then((listed) => {
      if (request !== listFor.current) return;
      if (!listed.ok) {
        setError(friendlyError(listed.error.message, "Listing sequences"));
        return;
      }
      setError(null);
      setSpecs(listed.value);
      setSequence((current) => keepIfListed(current, listed.value));
    });
  }, [project, projectContext, projects]);

  const seedInput = seed?.input;
  const root = chosenProject?.root ?? null;
  // The root and branch are members added to an object input; any other input is the seed alone.
  const seedNeedsBranch = root !== null && typeof seedInput === "object" && seedInput !== null && !Array.isArray(seedInput);
  const branchHeld = branchSeed !== null && branchSeed.seed === seedInput && branchSeed.root === root;
  const seedValue = !seedNeedsBranch ? seedInput : branchHeld ? branchSeed.value : undefined;
  // Read once per seed and root: the launcher shown again keeps the form it started.
  useEffect(() => {
    if (!seedNeedsBranch || branchHeld || root === null) return;
    const base = seedInput as Record<string, unknown>;
    let live = true;
    const held = (value: unknown) => live && setBranchSeed({ seed: seedInput, root, value });
    void defaultBranch(root).then(
      (branch) => held(typeof branch === "string" ? { ...base, workingDir: root, baseBranch: branch } : { ...base, workingDir: root }),
      (e: unknown) => {
        console.warn("[board] launcher default-branch read failed", e);
        held({ ...base, workingDir: root });
      },
    );
    return () => {
      live = false;
    };
  }, [seedInput, root, seedNeedsBranch, branchHeld]);

  const spec = specs.find((s) => s.name === sequence) ?? null;
  const gate = spec === null ? null : firstGateStep(spec);

  // The checks and the start are one action: its failure is the form's error.
  const start = useAction(
    async (): Promise<Result<{ name: string; run: { id: string } }>> => {
      if (spec === null) return failWith("Select a sequence.");
      if (input === null) return failWith("The input is not valid JSON yet; the editor above names what to fix.");
      const target = resolveRunRoot(spec, { project, workingDir: project === "" ? workingDir : "" });
      if (!target.ok) return target;
      const parsed = parseJsonInput(input);
      if (!parsed.ok) return parsed;
      const trimmedTitle = title.trim();
      const tooLong = runInputRefusal(parsed.value, trimmedTitle);
      if (tooLong !== null) return failWith(tooLong);
      const context = projectContext ?? undefined;
      const started = await sequenceRun(spec.name, parsed.value, target.value, {
        ...(trimmedTitle !== "" ? { title: trimmedTitle } : {}),
        ...(context ? { context } : {}),
      });
      if (!started.ok) {
        toastError(`Start ${spec.name} failed, ${started.error.message}`);
        return started;
      }
      return ok({ name: spec.name, run: started.value });
    },
    {
      onSuccess: ({ name, run }) => {
        toastSuccess(`Started ${name}, ${run.id.slice(0, 8)}`);
        toastRunWarnings(run);
        onStarted(run.id);
      },
    },
  );
  const error = start.state.kind === "failed" ? start.state.message : listError;

  // The input form starts over when the operator picks another project or sequence, or the seed
  // changes; a list read again only hands it the definition.
  const formKey = [project, sequence, JSON.stringify(seedValue ?? null)].join("\0");
  return (
    <FormPanel title="new run" submitLabel="Start run" onSubmit={() => void start.run()} onClose={onClose} busy={start.busy} error={error}>
      <Field label="Project" htmlFor={ids.project} hint="Attributes the run, roots it, and surfaces that repo's own sequences.">
        <Select id={ids.project} className={fieldClass} value={project} onChange={(e) => setProject(e.target.value)}>
          <option value="">None (global sequences only)</option>
          {(projects ?? []).map((p) => (
            <option key={p.id} value={p.id}>
              {projectLabels.get(p.id) ?? p.name}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Sequence" htmlFor={ids.sequence} hint={spec === null ? undefined : specSummary(spec)}>
        <Select id={ids.sequence} className={fieldClass} value={sequence} onChange={(e) => setSequence(e.target.value)}>
          <option value="" disabled>
            Select a sequence…
          </option>
          {specs.map((s) => (
            <option key={s.name} value={s.name}>
              {s.name}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Input" hint="The sequence's start input.">
        <SequenceInputForm
          key={formKey}
          descriptor={spec}
          onChange={setInput}
          projects={projects ?? []}
          defaultProjectId={project === "" ? undefined : project}
          runProjectId={inferProjectId(projects ?? [], { project, workingDir }) ?? undefined}
          seedValue={seedValue}
        />
      </Field>
      <Field label="Run directory" htmlFor={ids.dir} hint={runDirectoryHint(project !== "", spec)}>
        <Input
          id={ids.dir}
          className={fieldClass}
          placeholder="/absolute/path/to/repo"
          disabled={project !== ""}
          value={project !== "" ? "" : workingDir}
          onChange={(e) => setWorkingDir(e.target.value)}
        />
      </Field>
      <Field label="Title" htmlFor={ids.title} hint="Optional label for the runs table.">
        <Input id={ids.title} className={fieldClass} placeholder="what this run is for" value={title} onChange={(e) => setTitle(e.target.value)} />
      </Field>
      {gate !== null && <p className="text-text-muted">The run is created immediately and parks at {gate} for you.</p>}
    </FormPanel>
  );
}
