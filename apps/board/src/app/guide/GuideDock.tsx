import { Check, PanelRightClose, PanelRightOpen, RefreshCw, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorMessage, failWith, ok, type Result } from "../../bridge/result";
import { useForemanStatus } from "../../services/foreman/status";
import { projectList } from "../../services/projects/client";
import { sequenceRuns } from "../../services/sequence/client";
import { Button } from "../../ui/Button";
import { toastError, toastSuccess, toastWarning } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { useNavigation } from "../../views/navigation";
import type { ViewId } from "../../views/types";
import { noDocsAddressText, openDocsSite } from "./docs";
import {
  completionText,
  foremanSummary,
  foremanSummaryKey,
  pathComplete,
  probePath,
  type GuideAction,
  type GuidedPath,
  type GuideProbeDeps,
  type GuideStepState,
} from "./paths";

/** Probe deps renewed only when the foreman summary changes. */
export function useGuideProbeDeps(): GuideProbeDeps {
  const { status } = useForemanStatus();
  const summary = foremanSummary(status);
  const key = foremanSummaryKey(summary);
  return useMemo(
    () => ({
      foreman: summary,
      listRuns: (sequence: string) => sequenceRuns({ sequence, limit: 1 }),
      listProjects: () => projectList(),
    }),
    // The summary is a new object on every poll; its key says when it changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [key],
  );
}

function GuideActionButton({ action }: { action: GuideAction }) {
  const { navigate } = useNavigation();
  // A guide step's own command, one run at a time.
  const running = useAction(
    async (run: () => Promise<Result<unknown, unknown>>): Promise<Result<void>> => {
      try {
        const result = await run();
        if (result.ok) return ok(undefined);
        return failWith(`${action.label} failed: ${result.error instanceof Error ? result.error.message : errorMessage(result.error)}`);
      } catch (error) {
        return failWith(`${action.label} failed: ${errorMessage(error)}`);
      }
    },
    { onSuccess: () => toastSuccess(`${action.label}: done`), onFailure: toastError },
  );
  const busy = running.busy;
  const press = async () => {
    if (action.kind === "nav") return navigate(action.view, action.intent);
    if (action.kind === "docs") {
      try {
        if (!(await openDocsSite())) toastWarning(noDocsAddressText);
      } catch (error) {
        console.warn("[board] failed to open the docs site", error);
        toastError("Could not open your browser.");
      }
      return;
    }
    void running.run(action.run);
  };
  return (
    <Button size="xs" disabled={busy} busy={busy} onClick={() => void press()}>
      {action.label}
    </Button>
  );
}

export interface GuideDockProps {
  path: GuidedPath;
  collapsed: boolean;
  onToggleCollapsed: () => void;
  onDismiss: () => void;
  onPickAnother: () => void;
  activeId: ViewId;
}

export function GuideDock({ path, collapsed, onToggleCollapsed, onDismiss, onPickAnother, activeId }: GuideDockProps) {
  const deps = useGuideProbeDeps();
  const [states, setStates] = useState<Record<string, GuideStepState>>({});
  const pass = useRef(0);
  const [recheck, setRecheck] = useState(0);

  useEffect(() => {
    if (collapsed) return;
    const mine = ++pass.current;
    void probePath(path, deps).then((outcome) => {
      if (mine !== pass.current) return;
      if (outcome.kind === "threw") console.warn("[board] guide probes threw", outcome.error);
      else setStates(outcome.states);
    });
    // A pass that lands after the dock collapsed or unmounted is dropped.
    return () => {
      // A counter, not an element: bumping it drops the pass still in flight.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      pass.current++;
    };
  }, [collapsed, path, deps, activeId, recheck]);

  if (collapsed)
    return (
      <aside aria-label="Guided path" className="flex w-10 shrink-0 flex-col items-center border-l border-border bg-surface py-3">
        <button
          type="button"
          aria-label="Expand guided path"
          aria-expanded="false"
          title={path.label}
          onClick={onToggleCollapsed}
          className="rounded p-1 text-text-muted hover:text-text focus:ring-2 focus:ring-focus-ring focus:outline-none"
        >
          <PanelRightOpen size={16} aria-hidden />
        </button>
      </aside>
    );

  const iconButton = "rounded p-1 text-text-muted hover:text-text focus:ring-2 focus:ring-focus-ring focus:outline-none";
  return (
    <aside aria-label="Guided path" className="flex w-72 shrink-0 flex-col border-l border-border bg-surface font-sans text-xs">
      <div className="flex items-center gap-1 border-b border-border px-3 py-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="font-mono text-2xs tracking-widest text-text-muted uppercase">Guided path</span>
          <span className="truncate font-bold">{path.label}</span>
        </div>
        <button type="button" aria-label="Recheck progress" title="Recheck progress" className={iconButton} onClick={() => setRecheck((n) => n + 1)}>
          <RefreshCw size={14} aria-hidden />
        </button>
        <button type="button" aria-label="Collapse guided path" title="Collapse" aria-expanded="true" className={iconButton} onClick={onToggleCollapsed}>
          <PanelRightClose size={14} aria-hidden />
        </button>
        <button type="button" aria-label="Close guided path" title="Close" className={iconButton} onClick={onDismiss}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <ol className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-3 py-3">
        {path.steps.map((step, n) => {
          const state = states[step.id] ?? "todo";
          return (
            <li key={step.id} className="flex gap-2">
              {state === "done" ? (
                <span role="img" aria-label="done" className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-green text-bg">
                  <Check size={12} aria-hidden />
                </span>
              ) : (
                <span className={`mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full border border-border-bright font-mono text-2xs ${state === "unknown" ? "text-text-dim" : "text-text-muted"}`}>
                  {n + 1}
                </span>
              )}
              <div className="flex min-w-0 flex-col gap-1">
                <span className={state === "done" ? "font-bold text-text-muted" : "font-bold"}>{step.title}</span>
                <p className="text-text-muted">{step.body}</p>
                {state === "unknown" ? <p className="text-yellow">Could not check this one; orlim may not be answering yet.</p> : null}
                {step.actions ? (
                  <div className="flex flex-wrap gap-2">
                    {step.actions.map((a) => (
                      <GuideActionButton key={a.label} action={a} />
                    ))}
                  </div>
                ) : null}
              </div>
            </li>
          );
        })}
      </ol>
      <div className="flex flex-col gap-2 border-t border-border px-3 py-2">
        {pathComplete(path, states) ? <p className="text-text-muted">{completionText}</p> : null}
        <div className="flex gap-2">
          <Button size="xs" onClick={onPickAnother}>
            Another path
          </Button>
          <Button size="xs" onClick={onDismiss}>
            Close
          </Button>
        </div>
      </div>
    </aside>
  );
}
