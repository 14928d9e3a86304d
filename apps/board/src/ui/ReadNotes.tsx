import type { ReactNode } from "react";
import { RefreshCw } from "lucide-react";
import { Button } from "./Button";

/**
 * The note over last good data whose refresh failed, or whose read has not
 * answered for a while (`slow`, its own line); nothing when both are null.
 */
export function RefreshNote({ error, slow = null, children, testId }: { error: string | null; slow?: string | null; children?: ReactNode; testId?: string }) {
  if (error === null && slow === null) return null;
  return (
    <p role="status" data-testid={testId ?? "refresh-note"} className="rounded border border-yellow bg-yellow-light px-3 py-1 text-yellow">
      {error !== null && (children ?? `refresh failed, showing the last good read: ${error}`)}
      {slow !== null && (
        <span data-testid="slow-read-note" className="block">
          {slow}
        </span>
      )}
    </p>
  );
}

/** A first read that failed: its text and a way to try again. */
export function ReadFailed({ children, onRetry }: { children: ReactNode; onRetry: () => void }) {
  return (
    <div role="alert" className="flex items-center gap-3 rounded border border-red bg-red-light p-3 text-red">
      <span className="min-w-0 flex-1">{children}</span>
      <Button size="sm" icon={RefreshCw} onClick={onRetry}>
        Retry
      </Button>
    </div>
  );
}

/** "1 memory could not be read" beside a list that left it out; nothing for none. */
export function UnreadableNote({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p data-testid="unreadable-note" className="text-yellow">
      {text}
    </p>
  );
}
