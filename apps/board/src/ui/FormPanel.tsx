import { createContext, useContext, useId, useLayoutEffect, useRef, type FormEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { Button } from "./Button";
import { CloseControl, PanelTitle } from "./DetailHeader";
import { cx } from "./cx";

export interface FormPanelProps {
  title: ReactNode;
  onClose?: () => void;
  onSubmit: () => void;
  submitLabel: ReactNode;
  busy?: boolean;
  error?: string | null;
  children?: ReactNode;
  footerExtra?: ReactNode;
}

/** The fields of a form that hold typed text of their own until they commit it (on leaving the field). */
const FormCommits = createContext<Set<{ commit: () => void }> | null>(null);

/**
 * A field whose text counts only once committed: a submit (Enter or the
 * button) commits it first, so nothing typed waits for a blur.
 */
export function useCommitOnSubmit(commit: () => void): void {
  const commits = useContext(FormCommits);
  const entry = useRef({ commit });
  useLayoutEffect(() => {
    entry.current.commit = commit;
  });
  useLayoutEffect(() => {
    if (commits === null) return;
    const mine = entry.current;
    commits.add(mine);
    return () => void commits.delete(mine);
  }, [commits]);
}

export function FormPanel({ title, onClose, onSubmit, submitLabel, busy = false, error, children, footerExtra }: FormPanelProps) {
  const commits = useRef(new Set<{ commit: () => void }>()).current;
  const latestSubmit = useRef(onSubmit);
  useLayoutEffect(() => {
    latestSubmit.current = onSubmit;
  });
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // Every field commits what it shows, and the submit sees the form drawn with it.
    if (commits.size > 0) flushSync(() => commits.forEach((c) => c.commit()));
    latestSubmit.current();
  };
  return (
    <section className="flex h-full flex-col rounded border border-border bg-surface font-sans">
      <header className="flex items-center justify-between border-b border-border px-3 py-2">
        <PanelTitle>{title}</PanelTitle>
        {onClose && <CloseControl label="Close" onClose={onClose} />}
      </header>
      <form onSubmit={submit} className="flex min-h-0 flex-1 flex-col">
        <FormCommits.Provider value={commits}>
          <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-3">
            {/* What is being saved cannot change under the save. */}
            <fieldset disabled={busy} className="contents">
              {children}
            </fieldset>
            {error ? <p className="rounded bg-red-light px-2 py-1 text-red">{error}</p> : null}
          </div>
          <div className="mt-auto flex items-center gap-2 border-t border-border px-3 py-2">
            <Button type="submit" variant="accent" tone="green" busy={busy} disabled={busy}>
              {submitLabel}
            </Button>
            {onClose && (
              <Button onClick={onClose} disabled={busy}>
                Cancel
              </Button>
            )}
            {footerExtra != null && <div className="ml-auto">{footerExtra}</div>}
          </div>
        </FormCommits.Provider>
      </form>
    </section>
  );
}

/** What views give their controls inside a `Field`. */
export const fieldClass = "w-full px-2 py-1";

export interface FieldProps {
  label: ReactNode;
  htmlFor?: string;
  hint?: ReactNode;
  grow?: boolean;
  children?: ReactNode;
}

export function Field({ label, htmlFor, hint, grow = false, children }: FieldProps) {
  const labelId = useId();
  // A growing field takes the spare height but never less than its control needs:
  // shrunk below it, the control would spill over the fields that follow.
  const layout = cx("flex flex-col gap-1", grow && "flex-1");
  const hintLine = hint != null ? <span className="text-text-dim">{hint}</span> : null;
  if (htmlFor) {
    return (
      <label htmlFor={htmlFor} className={layout}>
        <span className="text-text-dim">{label}</span>
        {children}
        {hintLine}
      </label>
    );
  }
  return (
    <div role="group" aria-labelledby={labelId} className={layout}>
      <span id={labelId} className="text-text-dim">
        {label}
      </span>
      {children}
      {hintLine}
    </div>
  );
}
