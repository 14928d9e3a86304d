import { useState } from "react";
import { Trash2, Users } from "lucide-react";
import { WriteTarget } from "../../contexts/WriteTarget";
import { pickContextNotice } from "../../contexts/write-target";
import type { WriteTargetDecision } from "../../contexts/types";
import type { CliRunOptions } from "../../cli/plan";
import { importLibraryDocs } from "../../services/library/client";
import { DEFAULT_DOCS_GLOB } from "../../services/library/report";
import { projectAdd, projectRemove, projectRemovePreview, type Project, type RemovePreview } from "../../services/projects/client";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { toast, toastError, toastSuccess } from "../../ui/toast-store";
import { saveProjectEdit, type SaveOutcome } from "./actions";
import { addDraft, formError, formOf, importToast, removedToast, verificationDraftOf, type ProjectForm, type ShareOffer, type VerificationDraft } from "./model";
import { VerificationSection } from "./VerificationSection";
import { Checkbox } from "../../ui/Checkbox";
import { failWith, ok, type Result } from "../../bridge/result";
import { useAction } from "../../utils/actions";

export interface ProjectEditorProps {
  /** Null when creating. */
  project: Project | null;
  offer: ShareOffer | undefined;
  runOptions: CliRunOptions | undefined;
  writeTarget: WriteTargetDecision;
  /** Saved or removed: reload the list and close; the panel stays busy until what it gives settles. */
  onDone: () => unknown;
  /** Part of a save was stored: reload the list and keep the panel. */
  onPartlySaved: () => void;
  onShare: (offer: ShareOffer) => void;
  onClose: () => void;
}

type RemoveState = { kind: "idle" } | { kind: "loading" } | { kind: "error"; message: string } | { kind: "preview"; preview: RemovePreview };

export function ProjectEditor({ project, offer, runOptions, writeTarget, onDone, onPartlySaved, onShare, onClose }: ProjectEditorProps) {
  const creating = project === null;
  const [form, setForm] = useState<ProjectForm>(() => formOf(project));
  const [verification, setVerification] = useState<VerificationDraft | null>(() => (project ? verificationDraftOf(project) : null));
  const [checkError, setCheckError] = useState<string | null>(null);
  const set = (patch: Partial<ProjectForm>) => setForm((f) => ({ ...f, ...patch }));

  // A create or a save: its failure is a toast; after it the panel stays busy until the list lands.
  const save = useAction(
    async (): Promise<Result<SaveOutcome | { kind: "created" }>> => {
      if (project === null) {
        const answer = await projectAdd(addDraft(form), runOptions);
        return answer.ok ? ok({ kind: "created" }) : answer;
      }
      const outcome = await saveProjectEdit(project, form, verification ?? verificationDraftOf(project), runOptions);
      if (outcome.kind !== "failed") return ok(outcome);
      // The list shows what an earlier step stored; the panel stays with what was typed.
      if (outcome.stored) onPartlySaved();
      return failWith(outcome.message);
    },
    {
      onSuccess: (done) => {
        if (done.kind === "invalid") return setCheckError(done.message);
        toastSuccess(done.kind === "created" ? "Project created" : "Project updated");
        return onDone();
      },
      onFailure: toastError,
    },
  );
  const busy = save.busy;

  const submit = () => {
    if (creating && writeTarget.kind === "pick") return setCheckError(`${pickContextNotice}.`);
    const problem = formError(form);
    setCheckError(problem);
    if (problem === null) void save.run();
  };

  return (
    <FormPanel
      title={creating ? "new project" : `edit project, ${project.slug}`}
      submitLabel={creating ? "Create project" : "Save changes"}
      onSubmit={submit}
      onClose={onClose}
      busy={busy}
      error={checkError}
      footerExtra={project && <RemoveControl project={project} runOptions={runOptions} onRemoved={onDone} />}
    >
      {creating && <WriteTarget target={writeTarget} />}
      <Field label="Name" htmlFor="project-name">
        <Input id="project-name" autoFocus className={fieldClass} placeholder="Acme Platform" value={form.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Root path" htmlFor="project-root" hint="Must be an existing directory, stored as its resolved real path.">
        <Input id="project-root" className={fieldClass} placeholder="/Users/you/Development/acme-platform" value={form.root} onChange={(e) => set({ root: e.target.value })} />
      </Field>
      <Field label="Slug" htmlFor="project-slug" hint="The stable handle used to address this project on the CLI.">
        <Input
          id="project-slug"
          className={fieldClass}
          placeholder={creating ? "auto-derived from name" : undefined}
          value={form.slug}
          onChange={(e) => set({ slug: e.target.value })}
        />
      </Field>
      <label className="flex items-center gap-2">
        <Checkbox checked={form.codeIndexable} onChange={(e) => set({ codeIndexable: e.target.checked })} />
        <span>Code-index this project, uncheck for customer parents or non-source (YAML, docs) repos.</span>
      </label>
      <Field label="Docs glob" htmlFor="project-docs-glob" hint={`Glob (relative to root) for the “Refresh docs” library import. Empty = ${DEFAULT_DOCS_GLOB}.`}>
        <Input id="project-docs-glob" className={fieldClass} placeholder={DEFAULT_DOCS_GLOB} value={form.docsGlob} onChange={(e) => set({ docsGlob: e.target.value })} />
      </Field>
      {project && <RefreshDocs project={project} glob={form.docsGlob} runOptions={runOptions} />}
      {project && verification && <VerificationSection draft={verification} onChange={setVerification} disabled={busy} />}
      {project && offer && <ShareSection offer={offer} onShare={onShare} />}
    </FormPanel>
  );
}

function RefreshDocs({ project, glob, runOptions }: { project: Project; glob: string; runOptions: CliRunOptions | undefined }) {
  const docs = useAction(() => importLibraryDocs({ projectId: project.id, root: project.root, glob }, runOptions), {
    onSuccess: (report) => {
      const note = importToast(report);
      toast(note.tone, note.text);
    },
    onFailure: toastError,
  });
  const { state } = docs;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button size="sm" busy={docs.busy} disabled={docs.busy} onClick={() => void docs.run()}>
        {docs.busy ? "Importing…" : "Refresh docs"}
      </Button>
      <span className="text-text-muted">Pull this project’s docs into the library.</span>
      {state.kind === "failed" && <span className="text-red">{state.message}</span>}
      {state.kind === "settled" && (
        <span className="text-text-muted">
          imported {state.answer.imported} · updated {state.answer.updated} · skipped {state.answer.skipped}
          {state.answer.failed > 0 && <span className="text-red"> · failed {state.answer.failed}</span>}
        </span>
      )}
    </div>
  );
}

function RemoveControl({ project, runOptions, onRemoved }: { project: Project; runOptions: CliRunOptions | undefined; onRemoved: () => unknown }) {
  const [state, setState] = useState<RemoveState>({ kind: "idle" });
  const preview = async () => {
    setState({ kind: "loading" });
    const answer = await projectRemovePreview(project.id, runOptions);
    setState(answer.ok ? { kind: "preview", preview: answer.value } : { kind: "error", message: answer.error.message });
  };
  const remove = useAction(() => projectRemove(project.id, runOptions), {
    onSuccess: (report) => {
      const note = removedToast(report);
      toast(note.tone, note.text);
      return onRemoved();
    },
    onFailure: toastError,
  });
  if (state.kind === "preview") {
    return (
      <div className="flex max-w-80 flex-col gap-1 text-xs">
        <span className="text-text-muted">This removal will:</span>
        <ul className="list-disc pl-4 text-text-muted">
          {state.preview.summary.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
        <ConfirmButton label="Remove project" icon={Trash2} busy={remove.busy} disabled={remove.busy} onConfirm={() => void remove.run()} />
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2">
      {state.kind === "error" && <span className="text-red">Could not preview the removal: {state.message}</span>}
      <Button size="sm" variant="ghost" tone="red" icon={Trash2} busy={state.kind === "loading"} disabled={state.kind === "loading"} onClick={() => void preview()}>
        Delete…
      </Button>
    </div>
  );
}

function ShareSection({ offer, onShare }: { offer: ShareOffer; onShare: (offer: ShareOffer) => void }) {
  const teams = offer.kind === "sync" ? [{ teamId: offer.teamId, label: offer.label }] : offer.teams;
  const [teamId, setTeamId] = useState(teams[0]?.teamId ?? "");
  const share = () => {
    if (offer.kind === "sync") return onShare(offer);
    const chosen = teams.find((t) => t.teamId === teamId);
    onShare({ kind: "make", teams: chosen ? [chosen, ...teams.filter((t) => t !== chosen)] : teams });
  };
  return (
    <section className="flex flex-col gap-2 rounded border border-border p-3">
      <h3 className="text-text-muted">Share with a team</h3>
      <p className="text-text-muted">
        {offer.kind === "make"
          ? "Moves this project’s memories, documents and run records into a team, one way."
          : "The team already has this project. Moves this copy’s memories, documents and run records into it, one way."}
      </p>
      {teams.length > 1 ? (
        <label className="flex items-center gap-2 text-text-muted">
          Team
          <Select value={teamId} onChange={(e) => setTeamId(e.target.value)}>
            {teams.map((t) => (
              <option key={t.teamId} value={t.teamId}>
                {t.label}
              </option>
            ))}
          </Select>
        </label>
      ) : (
        <span className="text-text-muted">Team: {teams[0]?.label}</span>
      )}
      <div>
        <Button size="sm" icon={Users} onClick={share}>
          {offer.kind === "make" ? "Make team project" : "Sync to team"}
        </Button>
      </div>
    </section>
  );
}
