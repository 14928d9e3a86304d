import { useState } from "react";
import type { CliResult } from "../../bridge/cli-result";
import { ok } from "../../bridge/result";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";
import { commandOutputHead, commandOutputText } from "./model";
import { Section } from "./Section";

export function ShippedSection({ installShipped }: { installShipped: (dryRun: boolean) => Promise<CliResult> }) {
  const [result, setResult] = useState<{ dryRun: boolean; out: CliResult } | null>(null);
  const [previewed, setPreviewed] = useState(false);
  // The preview or the install: one at a time, its output shown as it came.
  const install = useAction(async (dryRun: boolean) => ok(await installShipped(dryRun)), {
    onSuccess: (out, dryRun) => {
      setResult({ dryRun, out });
      if (dryRun) setPreviewed(true);
    },
  });
  const running = install.busy;
  const go = (dryRun: boolean) => void install.run(dryRun);
  return (
    <Section
      title="Shipped sequences"
      description="Write the sequences orlim ships into your sequences directory. A copy you have edited is left alone."
    >
      <div className="flex items-center gap-2">
        <Button variant="accent" tone="accent" disabled={running} onClick={() => go(true)}>
          Preview (dry run)
        </Button>
        <Button disabled={running || !previewed} onClick={() => go(false)}>
          Install for real
        </Button>
        {!previewed && <span className="text-text-muted">Preview first; the write follows it.</span>}
      </div>
      {result && (
        <div>
          <p className={result.out.code === 0 ? "text-green" : "text-red"}>{commandOutputHead(result.dryRun, result.out)}</p>
          <pre className="max-h-64 overflow-auto whitespace-pre-wrap rounded border border-border p-2 text-xs">{commandOutputText(result.out)}</pre>
        </div>
      )}
    </Section>
  );
}
