import { foremanSummaryText, friendlyError, maintenanceLease, maintenanceOf, serviceSummary, type ForemanStatus } from "../../services/foreman/report";
import { cx } from "../../ui/cx";

type StatusLine = { tone: "dim" | "green" | "red"; text: string; title?: string };

/** What the status line shows for a foreman status at a given time, and for a check out that has not answered (`slow`). */
export function foremanStatusLine(status: ForemanStatus, now: number, slow: string | null = null): StatusLine {
  const line = checkedLine(status, now);
  if (slow === null) return line;
  // The check out has not answered: said in place, with what the line showed before it in the hover.
  return { tone: line.tone, text: slow, title: statusLineHover(line) };
}

function checkedLine(status: ForemanStatus, now: number): StatusLine {
  if (status.kind === "loading") return { tone: "dim", text: "checking services…" };
  if (status.kind === "error") return { tone: "red", text: friendlyError(status.message, "Foreman check"), title: status.message };
  const { report } = status;
  const green = report.overall === "green";
  const lease = maintenanceLease(maintenanceOf(report), now);
  const text = foremanSummaryText(serviceSummary(report), green, lease);
  const line: StatusLine = !green && lease.kind !== "settled" ? { tone: "red", text, title: lease.title } : { tone: green ? "green" : "red", text };
  if (!status.refreshError) return line;
  // The last check failed: the line says so in the error's words; the hover keeps the last good report's line.
  return { tone: "red", text: friendlyError(status.refreshError, "Foreman check"), title: `${status.refreshError}\nlast good report: ${text}` };
}

/** The hover text: the whole line, which a narrow header truncates, then its explanation. */
export function statusLineHover(line: { text: string; title?: string }): string {
  return line.title === undefined || line.title === line.text ? line.text : `${line.text}\n${line.title}`;
}

const dot = { dim: "bg-text-dim", green: "bg-green", red: "bg-red" } as const;

/** The header's left group. `data-state` is "loading", "green", "red" or "error" (also a failed check over a kept report) for tests and automation. */
export function ForemanStatusLine({ status, slow = null, now = Date.now() }: { status: ForemanStatus; slow?: string | null; now?: number }) {
  const line = foremanStatusLine(status, now, slow);
  const state = status.kind !== "ready" ? status.kind : status.refreshError ? "error" : status.report.overall === "green" ? "green" : "red";
  return (
    <div data-testid="foreman-status" data-state={state} className="flex min-w-0 items-center gap-2">
      <span aria-hidden className={cx("h-2 w-2 shrink-0 rounded-full", dot[line.tone])} />
      <span data-testid="foreman-status-text" className="truncate text-text-muted" title={statusLineHover(line)}>
        {line.text}
      </span>
    </div>
  );
}
