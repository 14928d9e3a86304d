// A new sequence written with an agent: a draft outside every sequences
// folder, installed only when the operator accepts a cleanly validated text.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { X } from "lucide-react";
import { failWith, ok } from "../../../bridge/result";
import { createSequence } from "../../../services/sequence/design";
import { Button } from "../../../ui/Button";
import { ConfirmButton } from "../../../ui/ConfirmButton";
import { EmptyState } from "../../../ui/EmptyState";
import { toastError, toastSuccess, toastWarning } from "../../../ui/toast-store";
import { useClockFormat } from "../../../utils/clock-format";
import { EditorTabs } from "../EditorTabs";
import { newSequenceTemplate, shownDraftName, validateSequenceName, yamlNameOf, type EditorDraft } from "../model";
import { ScopeSelect, scopeOfChoice, type ScopeChoice } from "../ScopeSelect";
import { ShadowWarning } from "../ShadowWarning";
import { useReportUnsaved } from "../unsaved";
import type { MutationReport } from "../SpecEditorPanel";
import { validateDraftText, type AuthoringChat, type TurnResult } from "./ChatTab";
import type { DraftSession, DraftStore, OpenDraft } from "./draft-store";
import type { Verdict } from "./prompt";

export interface AuthorWithAgentPanelProps {
  choice: ScopeChoice;
  builtinNames: ReadonlySet<string>;
  store: DraftStore;
  onClose: () => void;
  onMutated: (report: MutationReport) => void;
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
  useReportUnsaved(draft, onUnsavedChange);
  const draftText = useRef("");
  draftText.current = draft?.text ?? "";
  const [scopeValue, setScopeValue] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [compiles, setCompiles] = useState(false);
  const [verdict, setVerdict] = useState<Verdict>(undefined);
  const [busy, setBusy] = useState(false);

  const opened = (value: OpenDraft) => {
    setDraft({ name: yamlNameOf(value.text), scope: { kind: "global" }, text: value.text, savedText: value.text });
    setError(null);
    setCompiles(false);
    setVerdict(undefined);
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

  // A result about a text the editor no longer holds (edited while it was validated) is dropped.
  const onTurnComplete = useCallback((result: TurnResult) => {
    if (result.text !== draftText.current) return;
    setError(result.errors);
    setVerdict(result.errors);
    setCompiles(result.valid);
  }, []);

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
    setCompiles(false);
  };

  const validate = async () => {
    if (draft === null || handle === null) return;
    setBusy(true);
    try {
      const message = await validateDraftText(draft.text, handle);
      setError(message);
      setVerdict(message);
      setCompiles(message === null);
    } finally {
      setBusy(false);
    }
  };

  const accept = async () => {
    if (draft === null || handle === null || !compiles) return;
    const problem = validateSequenceName(draft.name);
    if (problem !== null) return setError(`The draft's own name: line is what it will be installed under. ${problem}`);
    const scope = scopeOfChoice(scopeValue, choice);
    setBusy(true);
    try {
      const answer = await createSequence(draft.name, scope, draft.text);
      if (!answer.ok) return setError(answer.error.message);
      toastSuccess(`Created ${draft.name}`);
      if (answer.value.notice !== "") toastWarning(answer.value.notice);
      const discarded = await store.discardDraft(handle.id);
      if (!discarded.ok) toastError(discarded.error.message);
      onMutated({ select: { name: draft.name, scope } });
    } finally {
      setBusy(false);
    }
  };

  const discard = async () => {
    if (handle !== null) {
      const discarded = await store.discardDraft(handle.id);
      if (!discarded.ok) toastError(discarded.error.message);
    }
    onClose();
  };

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
                <ConfirmButton
                  size="xs"
                  label="Discard"
                  onConfirm={() =>
                    void store.discardDraft(s.id).then((answer) => {
                      if (!answer.ok) return toastError(answer.error.message);
                      setPhase((p) => (p.kind === "choosing" ? { ...p, drafts: p.drafts.filter((d) => d.id !== s.id) } : p));
                    })
                  }
                />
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
          {error !== null && (
            <pre role="alert" className="max-h-40 overflow-auto rounded bg-red-light px-2 py-1 whitespace-pre-wrap text-red">
              {error}
            </pre>
          )}
          <footer className="flex items-center gap-2 border-t border-border pt-2">
            <Button size="sm" disabled={busy} onClick={() => void validate()}>
              Validate
            </Button>
            <span title={compiles ? undefined : acceptHint}>
              <Button size="sm" variant="accent" tone="green" busy={busy} disabled={busy || !compiles} onClick={() => void accept()}>
                Accept
              </Button>
            </span>
            {compiles && error === null && <span className="text-green">compiles</span>}
            <span className="flex-1" />
            <ConfirmButton label="Discard" onConfirm={() => void discard()} />
          </footer>
        </>
      )}
    </section>
  );
}
