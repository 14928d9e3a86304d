import { STEP_KIND_STYLES } from "./nodes";
import type { SequenceStep } from "./model";

export function StepDetail({ step }: { step: SequenceStep }) {
  const kind = STEP_KIND_STYLES[step.kind];
  return (
    <section aria-label={`Step ${step.name}`} className="flex flex-col gap-1 font-mono text-xs">
      <div className="flex gap-2">
        <span className="font-bold text-text">{step.name}</span>
        <span style={{ color: kind?.colour }}>{kind?.label ?? String(step.kind)}</span>
      </div>
      {typeof step.description === "string" && <p className="font-sans text-sm text-text-muted">{step.description}</p>}
      {step.routes.length === 0 ? (
        <p className="text-text-muted">No outgoing routes.</p>
      ) : (
        <ul>
          {step.routes.map((route, i) => (
            <li key={i}>
              {route.label ?? "(unlabelled)"} → {route.to === null ? <span className="text-green">end</span> : route.to}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
