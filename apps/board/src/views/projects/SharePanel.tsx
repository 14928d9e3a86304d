import { useState } from "react";
import { Users } from "lucide-react";
import { projectShare, restampedCount, type Project, type ShareResult } from "../../services/projects/client";
import { Button } from "../../ui/Button";
import { DetailHeader } from "../../ui/DetailHeader";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Select } from "../../ui/Select";
import { toastSuccess, toastWarning } from "../../ui/toast-store";
import { useRead } from "../../utils/reads";
import type { ShareOffer } from "./model";

export interface SharePanelProps {
  project: Project;
  offer: ShareOffer;
  onShared: () => void;
  onClose: () => void;
}

type Preview = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; result: ShareResult };
type Outcome = { kind: "none" } | { kind: "running" } | { kind: "error"; message: string } | { kind: "done"; result: ShareResult };

export function SharePanel({ project, offer, onShared, onClose }: SharePanelProps) {
  const teams = offer.kind === "sync" ? [{ teamId: offer.teamId, label: offer.label }] : offer.teams;
  const action = offer.kind === "sync" ? "Sync to team" : "Make team project";
  const [teamId, setTeamId] = useState(teams[0]?.teamId ?? "");
  const [outcome, setOutcome] = useState<Outcome>({ kind: "none" });
  const label = teams.find((t) => t.teamId === teamId)?.label ?? teamId;

  // The dry run is read once per project and team; another team starts the outcome over.
  const { state } = useRead(() => projectShare({ projectId: project.id, teamId, dryRun: true }), {
    key: ["share preview", project.id, teamId],
    readOnReturn: false,
  });
  const preview: Preview = state.kind === "loading" ? state : state.kind === "failed" ? { kind: "error", message: state.message } : { kind: "ready", result: state.value };
  const target = `${project.id}|${teamId}`;
  const [outcomeFor, setOutcomeFor] = useState(target);
  if (outcomeFor !== target) {
    setOutcomeFor(target);
    setOutcome({ kind: "none" });
  }

  const share = async () => {
    setOutcome({ kind: "running" });
    const answer = await projectShare({ projectId: project.id, teamId });
    if (!answer.ok) return setOutcome({ kind: "error", message: answer.error.message });
    setOutcome({ kind: "done", result: answer.value });
    if (!answer.value.retired) return;
    const text = `${project.slug} is now a team project in ${label}`;
    if (answer.value.warning) toastWarning(`${text}, with a warning`);
    else toastSuccess(text);
    onShared();
  };

  return (
    <section className="flex h-full flex-col gap-3 rounded border border-border bg-surface p-3 text-xs">
      <DetailHeader title={`${action.toLowerCase()}, ${project.slug}`} closeLabel="Close" onClose={onClose} />
      {teams.length > 1 && (
        <label className="flex items-center gap-2 text-text-muted">
          Team
          <Select value={teamId} onChange={(e) => setTeamId(e.target.value)} disabled={outcome.kind === "running"}>
            {teams.map((t) => (
              <option key={t.teamId} value={t.teamId}>
                {t.label}
              </option>
            ))}
          </Select>
        </label>
      )}
      <p className="text-text-muted">
        The project's memories, documents and run records move into the team, one way. Global knowledge stays here, and the team's code index is rebuilt by its shared
        refresh.
      </p>
      {preview.kind === "loading" && <p className="text-text-muted">Counting what moves…</p>}
      {preview.kind === "error" && <p className="text-red">{preview.message}</p>}
      {preview.kind === "ready" && (
        <div className="flex flex-col gap-1">
          <p className="text-text">
            {preview.result.knowledge.memories} memories, {preview.result.knowledge.documents} documents, {restampedCount(preview.result)} records
          </p>
          <p className="text-text-muted">
            {preview.result.definition.action === "create" ? `Creates a team definition in ${label}.` : `Merges into ${preview.result.definition.slug} in ${label}.`}
          </p>
          {preview.result.warning !== "" && <p className="text-yellow">{preview.result.warning}</p>}
        </div>
      )}
      {preview.kind === "ready" && (outcome.kind === "none" || outcome.kind === "running") && (
        <div>
          <ConfirmButton label={action} icon={Users} busy={outcome.kind === "running"} disabled={outcome.kind === "running"} onConfirm={() => void share()} />
        </div>
      )}
      {outcome.kind === "error" && <p className="text-red">{outcome.message}</p>}
      {outcome.kind === "done" && outcome.result.retired && (
        <>
          <p className="text-green">
            Shared: {project.slug} now lives in {label}.
          </p>
          {outcome.result.warning !== "" && <p className="text-yellow">{outcome.result.warning}</p>}
        </>
      )}
      {outcome.kind === "done" && !outcome.result.retired && (
        <div className="flex items-center gap-2">
          <p className="text-yellow">Not finished: {outcome.result.reason ?? outcome.result.warning}</p>
          <Button size="sm" onClick={() => void share()}>
            Run again
          </Button>
        </div>
      )}
    </section>
  );
}
