// Texts the ideas view shows for what the operator typed and for what a
// triage pass or a verification sweep reported.
import type { TriageReport, VerifySweepReport } from "./records";

export interface IdeasOutcome {
  kind: "success" | "error";
  message: string;
}

/** The paths an operator typed, one per line or comma separated, each once. */
export function parseAffectedFiles(text: string): string[] {
  const seen = new Set<string>();
  for (const piece of text.split(/\r\n|\r|\n|,/)) {
    const path = piece.trim().replace(/^\.\//, "").trim();
    if (path !== "") seen.add(path);
  }
  return [...seen];
}

const success = (message: string): IdeasOutcome => ({ kind: "success", message });
const failure = (message: string): IdeasOutcome => ({ kind: "error", message });

export function triageOutcome(report: TriageReport): IdeasOutcome {
  const suffix = typeof report.firstError === "string" ? ` First error: ${report.firstError}` : "";
  const ollama = "Run `foreman up ollama`.";
  if (!report.llmAvailable && report.scanned === 0)
    return failure(`Triage could not reach the embedding model, so nothing was examined and nothing was written. ${ollama}${suffix}`);
  if (!report.llmAvailable) {
    const down = (["impact", "effort"] as const).filter((axis) => report.axes[axis].unavailable > 0);
    const [scored, landed] =
      down.length === 1
        ? [`no ${down[0]} because that model was unavailable`, "The merges, the flags and the other axis did land"]
        : ["no impact or effort because those models were unavailable", "The merges and the flags did land"];
    const middle = report.dryRun
      ? "The rest of the preview is complete, and a preview writes nothing either way."
      : `${landed}, so this pass was not a no-op.`;
    return failure(
      `Triage scored ${scored} across ${report.scanned} ideas; those rows keep whatever they had. ${middle} ${ollama}${suffix}`,
    );
  }
  const { merges } = report;
  if (merges.failed > 0) return failure(`Triage failed to apply ${merges.failed} of ${merges.proposed} merges.${suffix}`);
  if (report.unavailable > 0)
    return failure(
      `Triage left ${report.unavailable} group(s) unruled because the model was unavailable; those ideas were not touched and the next pass will retry them.${suffix}`,
    );
  if (report.scanned === 0)
    return success(
      report.dryRun
        ? "Preview: no open ideas are eligible for triage, so a pass would have nothing to do."
        : "No open ideas were eligible for triage.",
    );
  if (report.dryRun)
    return success(
      `Preview over ${report.scanned} ideas: would merge ${merges.proposed} duplicate(s) and flag ${report.flagged} as possibly already done. Nothing was written.`,
    );
  const skipped = merges.skipped > 0 ? `, ${merges.skipped} skipped as changed since planning` : "";
  return success(
    `Triaged ${report.scanned} ideas: merged ${merges.applied} duplicate(s)${skipped}, flagged ${report.flagged} as possibly already done.`,
  );
}

/** " <n> idea(s) were dropped (<count> <reason>, …).", or empty when none were. */
export function droppedSummary(dropped: VerifySweepReport["dropped"]): string {
  if (dropped.length === 0) return "";
  const counts = new Map<string, number>();
  for (const d of dropped) counts.set(d.reason, (counts.get(d.reason) ?? 0) + 1);
  const parts = [...counts].map(([reason, count]) => `${count} ${reason}`);
  return ` ${dropped.length} idea(s) were dropped (${parts.join(", ")}).`;
}

const sum = (rows: readonly { ideas: number }[]) => rows.reduce((total, r) => total + r.ideas, 0);

export function verifySweepOutcome(report: VerifySweepReport): IdeasOutcome {
  const dropped = droppedSummary(report.dropped);
  if (report.firstError !== null) {
    const started = report.started.length === 0 ? "no run started" : `${report.started.length} run(s) did start`;
    return failure(`Verification sweep could not start every run (${started}): ${report.firstError}${dropped}`);
  }
  if (report.dryRun)
    return success(
      `Preview: would verify ${sum(report.skipped)} idea(s) across ${report.targets} scope(s). Nothing was started.${dropped}`,
    );
  if (report.started.length === 0) {
    const reason = report.skipped[0] ? `: ${report.skipped[0].reason}` : "";
    return failure(`No verification run was started${reason}.${dropped}`);
  }
  return success(`Started ${report.started.length} verification run(s) over ${sum(report.started)} idea(s).${dropped}`);
}
