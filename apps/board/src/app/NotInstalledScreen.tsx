import { useEffect, useRef, useState } from "react";
import { Button } from "../ui/Button";
import { installOneLiner } from "./install-command";
import { WelcomeHeading, WelcomeLayout, WelcomePill, welcomeBackground } from "./WelcomeLayout";

const copiedMs = 1500;

function CopyOneLiner({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // A refused write leaves the label as it was.
      return;
    }
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), copiedMs);
  };
  return (
    <button
      type="button"
      onClick={() => void copy()}
      className="shrink-0 rounded border border-border px-2 py-0.5 font-mono text-2xs text-text-muted transition-colors hover:border-border-bright hover:text-text"
    >
      {copied ? "copied" : "copy"}
    </button>
  );
}

/** Shown when the command-line tool is not installed and the board carries none. */
export function NotInstalledScreen({ onRecheck }: { onRecheck: () => void }) {
  return (
    <WelcomeLayout testId="not-installed" style={{ background: welcomeBackground }}>
        <WelcomePill />
        <WelcomeHeading />
        <p className="max-w-[28rem] text-center text-sm text-text-muted">
          {installOneLiner
            ? "Board drives everything through the orlim CLI. Install it once with the command below, then re-check, we’ll take it from there."
            : "Board drives everything through the orlim CLI. Install it once, then re-check, we’ll take it from there."}
        </p>
        {installOneLiner ? (
          <div className="flex w-full max-w-xl items-center gap-3 rounded border border-border bg-surface px-3 py-2">
            <code className="min-w-0 flex-1 overflow-x-auto font-mono text-xs whitespace-nowrap text-text">{installOneLiner}</code>
            <CopyOneLiner text={installOneLiner} />
          </div>
        ) : (
          <p data-testid="no-install-address" className="max-w-[28rem] text-center text-xs text-text-dim">
            This build names no install address: install the orlim CLI from your Orlim distribution.
          </p>
        )}
        <Button variant="accent" tone="accent" className="text-sm" onClick={onRecheck}>
          Re-check installation
        </Button>
    </WelcomeLayout>
  );
}
