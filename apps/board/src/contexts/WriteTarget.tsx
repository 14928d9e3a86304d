import { Field } from "../ui/FormPanel";
import { ContextLabel } from "./ContextLabel";
import type { WriteTargetDecision } from "./types";
import { pickContextNotice, refusedGlobalNotice, reviewQueueHint } from "./write-target";

/** The "Saves to" line of a form that creates a record. */
export function WriteTarget({ target }: { target: WriteTargetDecision }) {
  if (target.kind === "unshown") return null;
  return (
    <Field label="Saves to" hint={target.kind === "context" && target.note === "review" ? reviewQueueHint : undefined}>
      {target.kind === "pick" && <span className="text-yellow">{pickContextNotice}</span>}
      {target.kind === "refused" && <span className="text-yellow">{refusedGlobalNotice}</span>}
      {target.kind === "context" && (
        <span>
          <ContextLabel contextId={target.contextId} />
        </span>
      )}
    </Field>
  );
}
