import { useState } from "react";
import type { CliRunOptions } from "../../cli/plan";
import { argumentTooLong } from "../../services/argument-limit";
import { projectBind, type Project } from "../../services/projects/client";
import { Field, FormPanel, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { bindOutcomeText } from "./model";

export interface BindPanelProps {
  project: Project;
  /** The context the binding is made in. */
  contextId: string | undefined;
  runOptions: CliRunOptions | undefined;
  /** After a binding: the panel stays busy until what it gives (the read it asks for) settles. */
  onBound: () => unknown;
  onClose: () => void;
}

export function BindPanel({ project, contextId, runOptions, onBound, onClose }: BindPanelProps) {
  const [folder, setFolder] = useState("");
  const [checkError, setCheckError] = useState<string | null>(null);
  const bind = useAction((root: string) => projectBind({ projectId: project.id, root, ...(contextId !== undefined ? { contextId } : {}) }, runOptions), {
    onSuccess: (answer) => {
      const mine = answer.results.find((r) => r.projectId === project.id);
      if (mine?.outcome !== "bound") return;
      toastSuccess(`Bound ${project.slug}`);
      return onBound();
    },
    onFailure: toastError,
  });
  const result = bind.state.kind === "settled" ? bind.state.answer : null;
  const error = checkError ?? (bind.state.kind === "failed" ? bind.state.message : null);

  const submit = () => {
    if (folder.trim() === "") return setCheckError("Checkout folder is required.");
    const tooLong = argumentTooLong("Checkout folder", folder.trim());
    setCheckError(tooLong);
    if (!tooLong) void bind.run(folder.trim());
  };

  const mine = result?.results.find((r) => r.projectId === project.id);
  return (
    <FormPanel title={`bind project, ${project.slug}`} submitLabel="Bind" onSubmit={submit} onClose={onClose} busy={bind.busy} error={error}>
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
