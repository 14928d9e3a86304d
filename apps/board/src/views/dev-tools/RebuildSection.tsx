import { useState } from "react";
import type { CliStreamEvent } from "../../cli/spawn";
import { ok } from "../../bridge/result";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
import { appendRebuildEvent, type RebuildLog } from "./model";
import { Section } from "./Section";

const phaseText = { running: ["Running", "text-yellow"], succeeded: ["Rebuild finished", "text-green"], failed: ["Rebuild failed", "text-red"] } as const;

export function RebuildSection({ rebuild }: { rebuild: (onEvent: (event: CliStreamEvent) => void) => Promise<void> }) {
  const [log, setLog] = useState<RebuildLog | null>(null);
  // One rebuild at a time: busy until its stream ends.
  const rebuilding = useAction(async () => {
    setLog({ lines: [], phase: "running" });
    await rebuild((event) => setLog((l) => appendRebuildEvent(l ?? { lines: [], phase: "running" }, event)));
    return ok(undefined);
  });
  const start = () => void rebuilding.run();
  const running = rebuilding.busy || log?.phase === "running";
  return (
    <Section
      title="Rebuild binaries"
      description="Recompile every CLI into ~/.orlim/bin. Binaries go stale on any source change, and board's fallback only covers absent ones."
    >
      <div className="flex items-center gap-3">
        <Button variant="accent" tone="accent" disabled={running} onClick={start}>
          {running ? "Rebuilding…" : "Rebuild binaries"}
        </Button>
        {log && <span className={phaseText[log.phase][1]}>{phaseText[log.phase][0]}</span>}
      </div>
      {log && (
        <pre className="max-h-64 overflow-auto whitespace-pre-wrap rounded border border-border p-2 text-xs">
          {log.lines.length === 0 ? "Starting…" : log.lines.join("\n")}
        </pre>
      )}
    </Section>
  );
}
