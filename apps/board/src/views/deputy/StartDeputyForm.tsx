import { useEffect, useId, useMemo, useReducer } from "react";
import { ok } from "../../bridge/result";
import { useContextSelection } from "../../contexts/hooks";
import { useRead } from "../../utils/reads";
import { contextOptionsWith, preferredContextId } from "../../contexts/names";
import { FormPanel, Field, fieldClass } from "../../ui/FormPanel";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { toastError } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { CharterFields } from "./CharterFields";
import { charterStartArgs, initialStartForm, INSTRUCTIONS_MAX_CHARS, startFormReducer, validateStart } from "./charter";
import type { DeputyDeps } from "./deps";

/** The context options (keeping the personal one) and the context the form uses: none with a single context. */
function useStartContext(picked: string | null) {
  const { entries, names, personalContextId } = useContextSelection();
  const options = useMemo(() => contextOptionsWith(entries, personalContextId, names), [entries, personalContextId, names]);
  const initial = preferredContextId(options, personalContextId);
  const used = options.length > 1 ? (picked && options.some((o) => o.contextId === picked) ? picked : initial) : null;
  return { options, used };
}

/** `onStarted` gives the read it asks for: the form stays busy until it lands. */
export function StartDeputyForm({ deps, onStarted }: { deps: DeputyDeps; onStarted: () => Promise<unknown> }) {
  const id = useId();
  const [state, dispatch] = useReducer(startFormReducer, initialStartForm);
  const { options, used } = useStartContext(state.picked);

  // The projects of the context the form uses, read again only when it changes; the form keeps the project picked.
  const { state: projects } = useRead(
    async () => {
      const answer = await deps.projects(used);
      return answer.ok ? ok(answer.value.map((p) => ({ slug: p.slug, name: p.name }))) : answer;
    },
    { key: ["deputy projects", used], readOnReturn: false },
  );
  useEffect(() => {
    if (projects.kind === "loading") dispatch({ type: "projects-loading" });
    else if (projects.kind === "failed") dispatch({ type: "projects-failed", message: projects.message });
    else dispatch({ type: "projects-loaded", projects: projects.value });
  }, [projects]);

  const start = useAction(deps.start, { onSuccess: onStarted, onFailure: toastError });
  const busy = start.busy;

  const submit = () => {
    const error = validateStart(state);
    dispatch({ type: "checked", error });
    if (error) return;
    void start.run({
      project: state.project,
      goal: state.goal.trim(),
      instructions: state.instructions,
      charterArgs: charterStartArgs(state.charter),
      ...(used ? { contextId: used } : {}),
    });
  };

  return (
    <div data-testid="deputy-start-form" className="h-full">
      <FormPanel title="Start a Deputy" submitLabel="Start Deputy" busy={busy} error={state.error} onSubmit={submit}>
        {options.length >= 2 && (
          <Field label="Context" htmlFor={`${id}-context`}>
            <Select id={`${id}-context`} className={fieldClass} value={used ?? ""} disabled={busy} onChange={(e) => dispatch({ type: "pick-context", contextId: e.target.value })}>
              {options.map((o) => (
                <option key={o.contextId} value={o.contextId}>
                  {o.label}
                </option>
              ))}
            </Select>
          </Field>
        )}
        <Field label="Project" htmlFor={`${id}-project`}>
          {state.projects.kind === "error" ? (
            <p className="text-red">{state.projects.message}</p>
          ) : (
            <Select
              id={`${id}-project`}
              className={fieldClass}
              value={state.project}
              disabled={state.projects.kind === "loading" || busy}
              onChange={(e) => dispatch({ type: "set-project", slug: e.target.value })}
            >
              {state.projects.kind === "ready" &&
                state.projects.projects.map((p) => (
                  <option key={p.slug} value={p.slug}>
                    {p.name}
                  </option>
                ))}
            </Select>
          )}
        </Field>
        <Field label="Goal" htmlFor={`${id}-goal`}>
          <Input id={`${id}-goal`} className={fieldClass} value={state.goal} disabled={busy} onChange={(e) => dispatch({ type: "set-goal", goal: e.target.value })} />
        </Field>
        <Field label="Instructions (optional)" htmlFor={`${id}-instructions`} hint={`Up to ${INSTRUCTIONS_MAX_CHARS} characters.`}>
          <Textarea
            id={`${id}-instructions`}
            rows={4}
            maxLength={INSTRUCTIONS_MAX_CHARS}
            value={state.instructions}
            disabled={busy}
            onChange={(e) => dispatch({ type: "set-instructions", text: e.target.value })}
          />
        </Field>
        <CharterFields form={state.charter} disabled={busy} onChange={(change) => dispatch({ type: "set-charter", change })} />
      </FormPanel>
    </div>
  );
}
