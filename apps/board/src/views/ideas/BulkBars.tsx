import { useId, useState } from "react";
import { Pin, PinOff } from "lucide-react";
import { Button } from "../../ui/Button";
import { Input } from "../../ui/Input";
import type { Idea } from "../../services/ideas/records";
import { pinDraft, scoreDraft } from "./model";

/** The bulk action on the selection that is out (one at a time). */
export type BulkVerb = "pin" | "unpin" | "score";

export interface WorkingSetBarProps {
  selected: readonly Idea[];
  running: BulkVerb | null;
  onPin: (ids: string[], pinned: boolean) => void;
}

/** "Working set": pins and unpins the selected ideas. */
export function WorkingSetBar({ selected, running, onPin }: WorkingSetBarProps) {
  const pin = pinDraft(selected, true);
  const unpin = pinDraft(selected, false);
  const run = (which: "pin" | "unpin", ids: string[]) => onPin(ids, which === "pin");
  const count = (d: typeof pin) => (d.kind === "ready" ? d.value.length : selected.length);
  return (
    <section aria-label="Working set" className="flex flex-col gap-1.5 rounded border border-border p-2.5 font-sans">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-text-muted">Working set</span>
        <Button
          size="sm"
          icon={Pin}
          busy={running === "pin"}
          disabled={running !== null || pin.kind === "blocked"}
          onClick={() => pin.kind === "ready" && run("pin", pin.value)}
        >
          Pin {count(pin)}
        </Button>
        <Button
          size="sm"
          icon={PinOff}
          busy={running === "unpin"}
          disabled={running !== null || unpin.kind === "blocked"}
          onClick={() => unpin.kind === "ready" && run("unpin", unpin.value)}
        >
          Unpin {count(unpin)}
        </Button>
      </div>
      {pin.kind === "blocked" && <p className="text-text-muted">Can’t pin: {pin.reason}</p>}
      {unpin.kind === "blocked" && <p className="text-text-muted">Can’t unpin: {unpin.reason}</p>}
      <p className="text-text-muted">
        The working set is a bookmark, not a score: nothing ranks or sorts by it, and nothing automated sets or clears it.
      </p>
    </section>
  );
}

export interface ScoreBarProps {
  selected: readonly Idea[];
  running: BulkVerb | null;
  onScore: (patch: { impact?: number; effort?: number }) => void;
}

/** Sets impact and effort on every selected idea. */
export function ScoreBar({ selected, running, onScore }: ScoreBarProps) {
  const [impact, setImpact] = useState("");
  const [effort, setEffort] = useState("");
  const impactId = useId();
  const effortId = useId();
  const n = selected.length;
  const draft = scoreDraft(n, impact, effort);
  const axes = draft.kind === "ready" ? Object.keys(draft.value).join(" or ") : "";
  return (
    <section aria-label="Scores" className="flex flex-col gap-1.5 rounded border border-border p-2.5 font-sans">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-text-muted">{n} selected</span>
        <label htmlFor={impactId} className="flex items-center gap-1 text-text-muted">
          impact
          <Input id={impactId} type="number" min={0} max={1} step={0.05} className="w-20" value={impact} onChange={(e) => setImpact(e.target.value)} />
        </label>
        <label htmlFor={effortId} className="flex items-center gap-1 text-text-muted">
          effort
          <Input id={effortId} type="number" min={0} max={1} step={0.05} className="w-20" value={effort} onChange={(e) => setEffort(e.target.value)} />
        </label>
        <Button
          size="sm"
          busy={running === "score"}
          disabled={running !== null || draft.kind === "blocked"}
          onClick={() => {
            if (draft.kind === "ready") onScore(draft.value);
          }}
        >
          Score {n}
        </Button>
      </div>
      {draft.kind === "blocked" ? (
        <p className="text-text-muted">Can’t score: {draft.reason}</p>
      ) : (
        <p className="text-text-muted">
          Scoring stamps you as the source, so the verification sweep will never rescore {axes} on these {n} idea(s) again.
        </p>
      )}
    </section>
  );
}
