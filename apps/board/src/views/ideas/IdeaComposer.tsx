import { useId, useMemo, useState } from "react";
import { Check, ClipboardCopy, Pencil, Send, Trash2 } from "lucide-react";
import { failWith, ok, type Result } from "../../bridge/result";
import { useContextSelection } from "../../contexts/hooks";
import { ideasDismiss, ideasPromote, isIdeaNotFound } from "../../services/ideas/client";
import type { Idea } from "../../services/ideas/records";
import { shortId } from "../../services/ideas/records";
import { argumentTooLong } from "../../services/argument-limit";
import { openUrl } from "../../services/host/files";
import type { Project } from "../../services/projects/client";
import { sequenceRun } from "../../services/sequence/client";
import { runInputRefusal } from "../../services/sequence/run-target";
import { toastRunWarnings } from "../../services/sequence/runs";
import { useGlobalWorkingDirDefault } from "../../services/sequence/global-working-dir";
import { defaultBranch } from "../../services/source-control";
import { useAvailableProviders } from "../../services/workers/hooks";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { Textarea } from "../../ui/Textarea";
import { cx } from "../../ui/cx";
import { errorText } from "../../ui/error-text";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { VirtualList } from "../../ui/VirtualList";
import { useAction } from "../../utils/actions";
import { useNavigation } from "../navigation";
import { useReportUnsaved } from "../../ui/report-unsaved";
import { AgentPicker } from "./AgentPicker";
import {
  attemptsLine,
  branchNameFor,
  branchPrefix,
  bulkFailureText,
  composePrompt,
  declares,
  dispatchPlan,
  dispatchSummary,
  dispatchTarget,
  findProjectByRoot,
  fitAgents,
  ideaNotes,
  initialAgents,
  originSource,
  pickSequence,
  promptHeading,
  providersInput,
  runInput,
  type AgentSelection,
} from "./composer-model";
import { useOfferedSequences, useOriginSiblings } from "./composer-hooks";

export interface IdeaComposerProps {
  selected: readonly Idea[];
  projects: readonly Project[];
  projectNameById: ReadonlyMap<string, string>;
  contextOfProject: ReadonlyMap<string, string | null>;
  /** After an action: the composer stays busy until what it gives (the read it asks for) settles. */
  onActionDone: () => unknown;
  onEdit: (idea: Idea) => void;
  /** Whether the composer holds what the operator typed (an edited brief, a folder), each time that changes. */
  onUnsavedChange?: (unsaved: boolean) => void;
}

/** The selection's identity: the set of its ids, whatever order the list shows them in. */
const selectionKeyOf = (selected: readonly Idea[]): string =>
  selected
    .map((i) => i.id)
    .sort()
    .join(",");

// Stays mounted through an empty selection, so the directory, the chosen sequence and the
// agents carry over to the next one; with nothing selected it reads nothing.
export function IdeaComposer({ selected, projects, projectNameById, contextOfProject, onActionDone, onEdit, onUnsavedChange }: IdeaComposerProps) {
  const { navigate } = useNavigation();
  const { selectedContextId } = useContextSelection();
  const available = useAvailableProviders();
  const generated = useMemo(() => composePrompt(selected, projectNameById), [selected, projectNameById]);
  const selectionKey = selectionKeyOf(selected);
  const [prompt, setPrompt] = useState(generated);
  const [edited, setEdited] = useState(false);
  const [key, setKey] = useState(selectionKey);
  const [directory, setDirectory] = useState("");
  useReportUnsaved(edited || directory !== "", onUnsavedChange);
  const [chosen, setChosen] = useState("");
  const [agents, setAgents] = useState<AgentSelection>(initialAgents);
  const ids = { prompt: useId(), where: useId(), dir: useId(), sequence: useId() };

  // A new selection discards an edit; an unedited text follows the generated one.
  if (key !== selectionKey) {
    setKey(selectionKey);
    setPrompt(generated);
    setEdited(false);
  } else if (!edited && prompt !== generated) setPrompt(generated);

  useGlobalWorkingDirDefault(setDirectory);

  const target = dispatchTarget(selected, projects);
  const plan = dispatchPlan(target, directory, projects);
  const planProject = plan.ok && "project" in plan.value.root ? plan.value.root.project : null;
  const runContext = (planProject !== null ? contextOfProject.get(planProject) : undefined) ?? selectedContextId;
  const offered = useOfferedSequences(planProject, runContext, selected.length > 0);
  const sequence = offered.kind === "ready" ? pickSequence(offered.offered, chosen) : null;
  const fitted = fitAgents(agents, available);
  const summary = dispatchSummary(selected.length, plan, sequence?.name ?? null, target, projects);
  const single = selected.length === 1 ? selected[0] : undefined;
  const siblings = useOriginSiblings(single ?? null);

  // Dispatch, promote or dismiss the selection: one at a time, its failure a toast; after a
  // success the composer stays busy until the read the view asks for lands.
  const dispatch = async (): Promise<Result<() => void>> => {
    if (!plan.ok || !sequence) return failWith("Dispatch refused: nothing to dispatch.");
    const refused = argumentTooLong("The brief", prompt);
    if (refused !== null) return failWith(`Dispatch refused: ${refused}.`);
    const { workingDir } = plan.value;
    let baseBranch = "";
    if (declares(sequence, "baseBranch")) {
      const branch = await defaultBranch(workingDir).catch((error: unknown) => {
        console.warn("[board] composer default-branch read failed", error);
        return null;
      });
      if (!branch) return failWith(`Dispatch refused: could not read the default branch of ${workingDir}.`);
      baseBranch = branch;
    }
    const input = runInput(sequence, {
      ideaIds: selected.map((i) => i.id),
      brief: prompt,
      workingDir,
      branchName: branchNameFor(prompt, branchPrefix(selected[0])),
      baseBranch,
      providers: providersInput(fitted),
    });
    const title = promptHeading(prompt).slice(0, 60);
    const tooLong = runInputRefusal(input, title);
    if (tooLong !== null) return failWith(`Dispatch refused: ${tooLong}.`);
    const started = await sequenceRun(sequence.name, input, plan.value.root, {
      ...(title === "" ? {} : { title }),
      ...(runContext === null ? {} : { context: runContext }),
    });
    if (!started.ok) return failWith(`Dispatch failed: ${started.error.message}`);
    const name = sequence.name;
    return ok(() => {
      toastSuccess(`${name} dispatched`);
      toastRunWarnings(started.value);
      navigate("sequence", { kind: "row", id: started.value.id });
    });
  };

  const bulk = async (verb: "Promoted" | "Dismissed", action: (id: string) => ReturnType<typeof ideasDismiss>): Promise<Result<() => void>> => {
    const answers = await Promise.all(selected.map((i) => action(i.id)));
    const failures = selected.flatMap((idea, n) => {
      const answer = answers[n];
      return answer && !answer.ok ? [{ id: idea.id, gone: isIdeaNotFound(answer.error, idea.id) }] : [];
    });
    if (failures.length > 0) return failWith(bulkFailureText(verb, selected.length, failures));
    const count = selected.length;
    return ok(() => toastSuccess(`${verb} ${count} idea(s).`));
  };

  const act = useAction(
    (verb: "dispatch" | "promote" | "dismiss") =>
      verb === "dispatch" ? dispatch() : verb === "promote" ? bulk("Promoted", (id) => ideasPromote(id)) : bulk("Dismissed", ideasDismiss),
    {
      onSuccess: (said) => {
        said();
        return onActionDone();
      },
      onFailure: toastError,
    },
  );
  const busy = act.busy;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(prompt);
      toastSuccess("Copied to clipboard.");
    } catch (error) {
      toastError(`Copy failed: ${errorText(error)}`);
    }
  };

  if (selected.length === 0) return <p className="p-3 font-sans text-text-muted">Select one or more ideas to compose a prompt.</p>;
  const matchedProject = findProjectByRoot(projects, directory);
  const notes = selected.flatMap((idea) => ideaNotes(idea).map((note) => ({ idea, note })));
  return (
    <section aria-label="Idea composer" data-testid="idea-composer" className="flex min-h-0 flex-1 flex-col gap-2 rounded border border-border p-2.5 font-sans">
      <div className="flex items-center gap-2">
        <h2 className="text-text">
          Prompt: {selected.length} {selected.length === 1 ? "idea" : "ideas"}
        </h2>
        <Button
          size="xs"
          className="ml-auto"
          disabled={!edited || busy}
          onClick={() => {
            setPrompt(generated);
            setEdited(false);
          }}
        >
          Regenerate
        </Button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto">
        <Textarea
          id={ids.prompt}
          aria-label="Prompt"
          rows={10}
          spellCheck={false}
          value={prompt}
          disabled={busy}
          onChange={(e) => {
            setPrompt(e.target.value);
            setEdited(true);
          }}
        />
        {single?.originId && (
          <section aria-label="Idea origin" className="flex flex-col gap-0.5 rounded border border-border p-2 text-text-muted">
            <span>
              Filed by {originSource(single)} {shortId(single.originId)}
            </span>
            {single.origin?.prUrl && (
              <a
                href={single.origin.prUrl}
                className="text-accent hover:underline"
                onClick={(e) => {
                  e.preventDefault();
                  const url = single.origin?.prUrl ?? "";
                  openUrl(url).catch((error: unknown) => toastError(`could not open ${url}: ${errorText(error)}`));
                }}
              >
                {single.origin.prUrl}
              </a>
            )}
            {attemptsLine(single.origin) !== "" && <span>{attemptsLine(single.origin)}</span>}
            {single.origin?.unpredictedPath === true && <span className="text-yellow">Names a path the plan never predicted</span>}
            {siblings.length > 0 && (
              <span>
                {siblings.length} other {siblings.length === 1 ? "idea" : "ideas"} from the same {originSource(single)}
              </span>
            )}
          </section>
        )}
        {notes.length > 0 && (
          <section aria-label="Triage notes" className="flex flex-col">
            <VirtualList
              label="Triage notes"
              count={notes.length}
              rowKey={(i) => `${notes[i]!.idea.id}:${notes[i]!.note.headline}`}
              estimate={72}
              maxHeight="16rem"
              itemClassName="pb-1.5"
              renderItem={(i) => {
                const { note } = notes[i]!;
                return (
                  <div className={cx("rounded border px-2 py-1", note.pending ? "border-yellow text-yellow" : "border-border text-text-muted")}>
                    <b className="wrap-anywhere">{note.headline}</b>
                    <pre className="max-h-40 overflow-auto font-mono text-2xs whitespace-pre-wrap wrap-anywhere">{note.text}</pre>
                  </div>
                );
              }}
            />
          </section>
        )}
      </div>
      {target.kind === "global" && (
        <div className="flex flex-col gap-1">
          <label htmlFor={ids.where} className="text-text-muted">
            Global ideas: where to run
          </label>
          <div className="flex gap-2">
            <Select
              id={ids.where}
              value={matchedProject?.id ?? ""}
              disabled={busy}
              onChange={(e) => {
                const project = projects.find((p) => p.id === e.target.value);
                if (project) setDirectory(project.root);
              }}
            >
              <option value="">Custom path…</option>
              {projects.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </Select>
            <Input
              id={ids.dir}
              aria-label="Directory"
              className="flex-1"
              placeholder="/absolute/path/to/repo"
              value={directory}
              disabled={busy}
              onChange={(e) => setDirectory(e.target.value)}
            />
          </div>
        </div>
      )}
      <div className="flex flex-col gap-1">
        <label htmlFor={ids.sequence} className="text-text-muted">
          Dispatch to
        </label>
        {offered.kind === "ready" && offered.offered.length > 0 ? (
          <Select id={ids.sequence} value={sequence?.name ?? ""} disabled={busy} onChange={(e) => setChosen(e.target.value)}>
            {offered.offered.map((s) => (
              <option key={s.name} value={s.name}>
                {s.name}
              </option>
            ))}
          </Select>
        ) : (
          <>
            <p id={ids.sequence} className="text-text-muted">
              {offered.kind === "loading" ? "Loading…" : "No sequence available"}
            </p>
            {offered.kind === "ready" && (
              <p className="text-text-muted">
                {offered.error ??
                  "No sequence in this scope accepts an idea: it must declare a brief input and require only fields this composer fills."}
              </p>
            )}
          </>
        )}
      </div>
      {sequence && declares(sequence, "providers") && <AgentPicker selection={fitted} available={available} disabled={busy} onChange={setAgents} />}
      {summary && <p className={plan.ok ? "text-text-muted" : "text-red"}>{summary}</p>}
      <div className="flex flex-wrap items-center gap-1.5">
        <Button size="sm" icon={ClipboardCopy} disabled={busy} onClick={() => void copy()}>
          Copy
        </Button>
        {single && (
          <Button size="sm" icon={Pencil} disabled={busy} onClick={() => onEdit(single)}>
            Edit
          </Button>
        )}
        <Button size="sm" icon={Check} disabled={busy} onClick={() => void act.run("promote")}>
          Mark promoted
        </Button>
        <ConfirmButton
          label="Mark dismissed"
          icon={Trash2}
          confirmLabel={`Dismiss ${selected.length} ${selected.length === 1 ? "idea" : "ideas"}?`}
          disabled={busy}
          onConfirm={() => void act.run("dismiss")}
        />
        <Button size="sm" variant="accent" icon={Send} busy={act.runningWith("dispatch")} disabled={busy || !plan.ok || !sequence} className="ml-auto" onClick={() => void act.run("dispatch")}>
          Dispatch
        </Button>
      </div>
    </section>
  );
}
