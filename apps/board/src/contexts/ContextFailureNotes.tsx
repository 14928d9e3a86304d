import { contextFailureLines, type AcrossContexts, type NameOf } from "./fan-out";

/** Beside rows read across contexts: each context whose read failed, and whether its rows are the last good ones. */
export function ContextFailureNotes({ read, nameOf }: { read: AcrossContexts<unknown> | null; nameOf: NameOf }) {
  const lines = read === null ? [] : contextFailureLines(read, nameOf);
  if (lines.length === 0) return null;
  return (
    <div role="status" data-testid="context-failures" className="flex shrink-0 flex-col gap-1">
      {lines.map((line) => (
        <p key={line} className="rounded border border-yellow bg-yellow-light px-3 py-1 wrap-anywhere text-yellow">
          {line}
        </p>
      ))}
    </div>
  );
}
