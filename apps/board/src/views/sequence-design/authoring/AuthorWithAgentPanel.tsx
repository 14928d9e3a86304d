// A new sequence written with an agent: a draft outside every sequences
// folder, installed only when the operator accepts a cleanly validated text.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { X } from "lucide-react";
import { failWith, ok, type Result } from "../../../bridge/result";
import { createSequence } from "../../../services/sequence/design";
import { Button } from "../../../ui/Button";
import { ConfirmButton } from "../../../ui/ConfirmButton";
import { EmptyState } from "../../../ui/EmptyState";
import { toastError, toastSuccess, toastWarning } from "../../../ui/toast-store";
import { useAction, useActions } from "../../../utils/actions";
import { useClockFormat } from "../../../utils/clock-format";
import { EditorTabs } from "../EditorTabs";
import { isDirty, newSequenceTemplate, shownDraftName, validateSequenceName, verdictFor, yamlNameOf, type EditorDraft, type SpecScope, type TextVerdict } from "../model";
import { ScopeSelect, scopeOfChoice, type ScopeChoice } from "../ScopeSelect";
import { ShadowWarning } from "../ShadowWarning";
import { useReportUnsaved } from "../../../ui/report-unsaved";
import type { MutationReport } from "../SpecEditorPanel";
import { validateDraftText, type AuthoringChat, type TurnResult } from "./ChatTab";
import type { DraftSession, DraftStore, OpenDraft } from "./draft-store";
import type { Verdict } from "./prompt";

export interface AuthorWithAgentPanelProps {
  choice: ScopeChoice;
  builtinNames: ReadonlySet<string>;
  store: DraftStore;
  onClose: () => void;
  /** Reads the catalogue again; a promise keeps what asked for it busy until it lands. */
  onMutated: (report: MutationReport) => unknown;
  /** Bumped each time "Author with agent" is pressed: a panel that failed to open a draft tries again. */
  retry?: number;
  /** Whether the editor holds text not saved, each time that changes. */
  onUnsavedChange?: (unsaved: boolean) => void;
}

type Phase =
  | { kind: "listing" }
  | { kind: "choosing"; drafts: DraftSession[] }
  | { kind: "opening" }
  | { kind: "failed"; message: string }
  | { kind: "open"; opened: OpenDraft };

const acceptHint = "Validate the draft first. Board installs nothing it has not compiled.";

/** What the open draft runs: a validation of the text given, its install (validated again first), or its discard. */
type DraftRun = { verb: "validate"; text: string } | { verb: "accept"; text: string } | { verb: "discard" };
type DraftAnswer =
  | { verb: "validate"; message: string | null }
  | { verb: "refused"; message: string }
  | { verb: "installed"; name: string; scope: SpecScope; notice: string; discardError: string | null }
  | { verb: "discard" };

export function AuthorWithAgentPanel({ choice, builtinNames, store, onClose, onMutated, retry = 0, onUnsavedChange }: AuthorWithAgentPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const [phase, setPhase] = useState<Phase>({ kind: "listing" });
  // Each attempt lists the drafts again (and makes one when there are none).
  const [attempt, setAttempt] = useState(0);
  const tryAgain = () => {
    setPhase({ kind: "listing" });
    setAttempt((n) => n + 1);
  };
  const [seenRetry, setSeenRetry] = useState(retry);
  if (retry !== seenRetry) {
    setSeenRetry(retry);
    if (phase.kind === "failed") tryAgain();
  }
  const [draft, setDraft] = useState<EditorDraft | null>(null);
  useReportUnsaved(draft !== null && isDirty(draft), onUnsavedChange);
  const draftText = useRef("");
  draftText.current = draft?.text ?? "";
  const [scopeValue, setScopeValue] = useState("");
  // A refusal of the name or of the install; a validation's message belongs to its text (`checked`).
  const [error, setError] = useState<string | null>(null);
  const [checked, setChecked] = useState<TextVerdict | null>(null);

  const opened = (value: OpenDraft) => {
    setDraft({ name: yamlNameOf(value.text), scope: { kind: "global" }, text: value.text, savedText: value.text });
    setError(null);
    setChecked(null);
    setPhase({ kind: "open", opened: value });
  };

  const startNew = useCallback(async () => {
    setPhase({ kind: "opening" });
    const created = await store.createDraft({ kind: "new" }, newSequenceTemplate("my-sequence", ""));
    if (created.ok) opened(created.value);
    else setPhase({ kind: "failed", message: created.error.message });
  }, [store]);

  const resume = async (id: string) => {
    setPhase({ kind: "opening" });
    const read = await store.readDraft(id);
    if (read.ok) opened(read.value);
    else setPhase({ kind: "failed", message: read.error.message });
  };

  // The drafts are listed once, when the panel opens (or again when hiding the view cut that
  // read off): an open draft or the chooser stays as it is when the view is shown again.
  const listing = phase.kind === "listing";
  useEffect(() => {
    if (!listing) return;
    let live = true;
    void store.listDrafts().then((listed) => {
      if (!live) return;
      const drafts = listed.ok ? listed.value.filter((s) => s.target.kind === "new") : [];
      if (drafts.length === 0) void startNew();
      else setPhase({ kind: "choosing", drafts });
    });
    return () => {
      live = false;
    };
  }, [listing, store, startNew, attempt]);

  const handle = phase.kind === "open" ? phase.opened.handle : null;

  // A turn's verdict is about its text; it marks the editor only while that text is shown.
  const onTurnComplete = useCallback((result: TurnResult) => {
    setError(null);
    setChecked({ text: result.text, message: result.valid ? null : result.errors });
  }, []);
  const verdict: Verdict = checked === null ? undefined : checked.message;

  const chat: AuthoringChat = useMemo(
    () => ({
      openSession: async () => (handle !== null ? ok(handle) : failWith("the draft is not open yet")),
      store,
      verdict,
      onTurnComplete,
    }),
    [handle, store, verdict, onTurnComplete],
  );

  const changeText = (text: string) => {
    // At once: the chat hands a turn's text over and completes the turn in the same tick.
    draftText.current = text;
    setDraft((d) => (d === null ? d : { ...d, text, name: yamlNameOf(text) }));
  };

  // One action at a time on the draft. Accept validates the very text it installs and
  // installs only a clean one; Validate marks the text it was given, never one typed since.
  const draftAction = useAction(
    async (run: DraftRun): Promise<Result<DraftAnswer>> => {
      if (handle === null) return failWith("the draft is not open yet");
      if (run.verb === "discard") {
        const discarded = await store.discardDraft(handle.id);
        return discarded.ok ? ok({ verb: "discard" }) : discarded;
      }
      const message = await validateDraftText(run.text, handle);
      if (run.verb === "validate" || message !== null) return ok({ verb: "validate", message });
      const name = yamlNameOf(run.text);
      const problem = validateSequenceName(name);
      if (problem !== null) return ok({ verb: "refused", message: `The draft's own name: line is what it will be installed under. ${problem}` });
      const scope = scopeOfChoice(scopeValue, choice);
      const answer = await createSequence(name, scope, run.text);
      if (!answer.ok) return ok({ verb: "refused", message: answer.error.message });
      const discarded = await store.discardDraft(handle.id);
      return ok({ verb: "installed", name, scope, notice: answer.value.notice, discardError: discarded.ok ? null : discarded.error.message });
    },
    {
      onSuccess: (answer, run) => {
        if (answer.verb === "discard") return onClose();
        if (answer.verb === "validate" && run.verb !== "discard") {
          setError(null);
          return setChecked({ text: run.text, message: answer.message });
        }
        if (answer.verb === "refused") return setError(answer.message);
        if (answer.verb !== "installed") return;
        toastSuccess(`Created ${answer.name}`);
        if (answer.notice !== "") toastWarning(answer.notice);
        if (answer.discardError !== null) toastError(answer.discardError);
        return onMutated({ select: { name: answer.name, scope: answer.scope } });
      },
      onFailure: toastError,
    },
  );
  const busy = draftAction.busy;
  // An earlier draft discarded from the list, one at a time per draft.
  const discarding = useActions((_: void, id: string) => store.discardDraft(id), {
    onSuccess: (_, __, id) => setPhase((p) => (p.kind === "choosing" ? { ...p, drafts: p.drafts.filter((d) => d.id !== id) } : p)),
    onFailure: toastError,
  });
  const shown = verdictFor(checked, draft?.text ?? null);
  const shownError = error ?? shown?.message ?? null;
  // A refused install keeps the clean validation: Accept is offered again.
  const compiles = shown !== null && shown.message === null;
  const running = (verb: DraftRun["verb"]) => draftAction.state.kind === "running" && draftAction.state.input.verb === verb;

  return (
    <section aria-label="Author with agent" className="flex h-full min-h-0 flex-col gap-2 rounded border border-border bg-surface p-3">
      <header className="flex items-center gap-2">
        <h2 className="flex-1 text-text-muted">
          author with agent <span className="text-text">{draft ? shownDraftName(draft.name) : "unnamed draft"}</span>
        </h2>
        <Button size="sm" variant="ghost" icon={X} onClick={onClose}>
          Close
        </Button>
      </header>
      {(phase.kind === "listing" || phase.kind === "opening") && <p className="text-text-muted">Opening a draft…</p>}
      {phase.kind === "failed" && (
        <div className="flex flex-col items-center gap-2">
          <EmptyState title="No draft" description={phase.message} />
          <Button size="sm" onClick={tryAgain}>
            Try again
          </Button>
        </div>
      )}
      {phase.kind === "choosing" && (
        <div className="flex flex-col gap-2">
          <p className="text-text-muted">Unfinished drafts from earlier sessions. Each is a sequence nothing has installed yet.</p>
          <ul className="flex flex-col gap-1">
            {phase.drafts.map((s) => (
              <li key={s.id} className="flex items-center gap-2 rounded border border-border px-2 py-1">
                <span className="min-w-0 flex-1 truncate">{s.turns.at(-1)?.instruction ?? "No turns yet"}</span>
                <span className="text-text-muted">{formatTimestamp(s.updatedAt)}</span>
                <Button size="xs" onClick={() => void resume(s.id)}>
                  Resume
                </Button>
                <ConfirmButton size="xs" label="Discard" busy={discarding.of(s.id).busy} disabled={discarding.of(s.id).busy} onConfirm={() => void discarding.of(s.id).run()} />
              </li>
            ))}
          </ul>
          <div>
            <Button size="sm" variant="accent" onClick={() => void startNew()}>
              Start a new draft
            </Button>
          </div>
        </div>
      )}
      {phase.kind === "open" && draft !== null && (
        <>
          <ScopeSelect
            id="author-install-scope"
            label="Install into"
            value={scopeValue}
            onChange={setScopeValue}
            choice={choice}
            globalHint="Writes into ~/.orlim/sequences: available everywhere on this host."
          />
          {builtinNames.has(draft.name) && <ShadowWarning name={draft.name} />}
          <EditorTabs draft={draft} onChange={changeText} spec={null} readOnly={false} chat={chat} />
          {shownError !== null && (
            <pre role="alert" className="max-h-40 overflow-auto rounded bg-red-light px-2 py-1 whitespace-pre-wrap text-red">
              {shownError}
            </pre>
          )}
          <footer className="flex items-center gap-2 border-t border-border pt-2">
            <Button size="sm" busy={running("validate")} disabled={busy} onClick={() => void draftAction.run({ verb: "validate", text: draft.text })}>
              Validate
            </Button>
            <span title={compiles ? undefined : acceptHint}>
              <Button size="sm" variant="accent" tone="green" busy={running("accept")} disabled={busy || !compiles} onClick={() => void draftAction.run({ verb: "accept", text: draft.text })}>
                Accept
              </Button>
            </span>
            {compiles && <span className="text-green">compiles</span>}
            <span className="flex-1" />
            <ConfirmButton label="Discard" busy={running("discard")} disabled={busy} onConfirm={() => void draftAction.run({ verb: "discard" })} />
          </footer>
        </>
      )}
    </section>
  );
}
