import { useState } from "react";
import type { CliRunOptions } from "../../cli/plan";
import { argumentTooLong } from "../../services/argument-limit";
import { projectBind, type BindResult, type Project } from "../../services/projects/client";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { bindOutcomeText } from "./model";

export interface BindPanelProps {
  project: Project;
  /** The context the binding is made in. */
  contextId: string | undefined;
  runOptions: CliRunOptions | undefined;
  onBound: () => void;
  onClose: () => void;
}

export function BindPanel({ project, contextId, runOptions, onBound, onClose }: BindPanelProps) {
  const [folder, setFolder] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<BindResult | null>(null);

  const submit = async () => {
    if (folder.trim() === "") return setError("Checkout folder is required.");
    const tooLong = argumentTooLong("Checkout folder", folder.trim());
    if (tooLong) return setError(tooLong);
    setError(null);
    setBusy(true);
    const answer = await projectBind({ projectId: project.id, root: folder.trim(), ...(contextId !== undefined ? { contextId } : {}) }, runOptions);
    setBusy(false);
    if (!answer.ok) {
      setResult(null);
      setError(answer.error.message);
      toastError(answer.error.message);
      return;
    }
    setResult(answer.value);
    const mine = answer.value.results.find((r) => r.projectId === project.id);
    if (mine?.outcome === "bound") {
      toastSuccess(`Bound ${project.slug}`);
      onBound();
    }
  };

  const mine = result?.results.find((r) => r.projectId === project.id);
  return (
    <FormPanel title={`bind project, ${project.slug}`} submitLabel="Bind" onSubmit={() => void submit()} onClose={onClose} busy={busy} error={error}>
      <p className="text-text-muted">This team project is not bound on this machine. Point it at your checkout: its origin must be the project's repository.</p>
      <Field label="Checkout folder" htmlFor="bind-folder" hint="An absolute path inside the repository's checkout.">
        <Input id="bind-folder" autoFocus className={fieldClass} placeholder="/Users/you/Development/acme-platform" value={folder} onChange={(e) => setFolder(e.target.value)} />
      </Field>
      {result && mine && (
        <div data-testid="bind-result" className="flex flex-col gap-1">
          <p className={mine.outcome === "bound" ? "text-green" : "text-yellow"}>{bindOutcomeText(mine.outcome, mine.root)}</p>
          {result.guidance !== "" && <pre className="whitespace-pre-wrap text-text-muted">{result.guidance}</pre>}
        </div>
      )}
      {result && !mine && <p data-testid="bind-result" className="text-yellow">{result.guidance || "bind reported nothing for this project"}</p>}
    </FormPanel>
  );
}
