import { memo, useState } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { WorkerEvent } from "../../daemons/dispatch-types";
import { degradedLabel, workerEventLine, type LineTone, type LogRow, type WorkerEventLine } from "../../services/jobs/worker-events";
import { cx } from "../../ui/cx";

export const workerLineToneClasses: Readonly<Record<LineTone, string>> = {
  green: "text-green",
  red: "text-red",
  amber: "text-yellow",
  blue: "text-blue",
  muted: "text-text-dim",
  text: "text-text-muted",
};

function CapabilityBlock({ events }: { events: readonly WorkerEvent[] }) {
  const [open, setOpen] = useState(false);
  const emulated = events.filter((e) => degradedLabel(e) === "emulated").length;
  const unused = events.length - emulated;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <li>
      <button
        type="button"
        aria-expanded={open}
        aria-label={`${open ? "Collapse" : "Expand"} capability details`}
        onClick={() => setOpen((o) => !o)}
        className="flex items-center gap-2 text-text-muted hover:text-text"
      >
        <Chevron size={12} aria-hidden />
        <span className="w-28 shrink-0 text-left text-text-muted">capabilities</span>
        {emulated > 0 && <span className="text-blue">{emulated} emulated</span>}
        {unused > 0 && <span className="text-text-dim">{unused} unsupported but unused</span>}
      </button>
      {open && (
        <ul aria-label="Capability details" className="mt-1 ml-5 flex flex-col gap-0.5">
          {events.map((event) => {
            const line = workerEventLine(event);
            return (
              <li key={`${event.seq}-${event.t}`} className="flex gap-2">
                <span className={cx("shrink-0", workerLineToneClasses[line.tone])}>{degradedLabel(event)}</span>
                <span className="text-text-muted wrap-anywhere">{line.text}</span>
              </li>
            );
          })}
        </ul>
      )}
    </li>
  );
}

const FeedLine = memo(function FeedLine({ line }: { line: WorkerEventLine }) {
  return (
    <li className={cx("flex gap-2", line.depth === 1 && "pl-4")}>
      <span className={cx("shrink-0", line.depth === 1 ? "w-24" : "w-28", workerLineToneClasses[line.tone])}>{line.label}</span>
      <span className="min-w-0 flex-1 text-text-muted wrap-anywhere">{line.text}</span>
    </li>
  );
});

// Lines are keyed by their place: a feed held at its limit that takes a batch
// writes the new text into the rows it has, and a flood that turns the whole
// feed over each frame makes no new rows. A line the feed keeps in its place draws nothing.
export function WorkerFeedList({ rows }: { rows: readonly LogRow[] }) {
  let place = 0;
  return (
    <ul className="flex flex-col gap-0.5 font-mono text-xs">
      {rows.map((row) => (row.type === "capabilities" ? <CapabilityBlock key="capabilities" events={row.events} /> : <FeedLine key={place++} line={row.line} />))}
    </ul>
  );
}
