import { useState } from "react";
import { Users } from "lucide-react";
import { projectShare, restampedCount, type Project, type ShareResult } from "../../services/projects/client";
import { useActions } from "../../utils/actions";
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
  /** After a share: the panel stays busy until what it gives (the read it asks for) settles. */
  onShared: () => unknown;
  onClose: () => void;
}

type Preview = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; result: ShareResult };

export function SharePanel({ project, offer, onShared, onClose }: SharePanelProps) {
  const teams = offer.kind === "sync" ? [{ teamId: offer.teamId, label: offer.label }] : offer.teams;
  const action = offer.kind === "sync" ? "Sync to team" : "Make team project";
  const [teamId, setTeamId] = useState(teams[0]?.teamId ?? "");
  const label = teams.find((t) => t.teamId === teamId)?.label ?? teamId;

  // The dry run is read once per project and team; another team starts the outcome over.
  const { state } = useRead(() => projectShare({ projectId: project.id, teamId, dryRun: true }), {
    key: ["share preview", project.id, teamId],
    readOnReturn: false,
  });
  const preview: Preview = state.kind === "loading" ? state : state.kind === "failed" ? { kind: "error", message: state.message } : { kind: "ready", result: state.value };
  // One share per project and team; another team shows its own outcome.
  const shares = useActions((team: { id: string; label: string }) => projectShare({ projectId: project.id, teamId: team.id }), {
    onSuccess: (result, team) => {
      if (!result.retired) return;
      const text = `${project.slug} is now a team project in ${team.label}`;
      if (result.warning) toastWarning(`${text}, with a warning`);
      else toastSuccess(text);
      return onShared();
    },
  });
  const sharing = shares.of(`${project.id}|${teamId}`);
  const { state: outcome } = sharing;
  const share = () => void sharing.run({ id: teamId, label });

  return (
    <section className="flex h-full flex-col gap-3 rounded border border-border bg-surface p-3 text-xs">
      <DetailHeader title={`${action.toLowerCase()}, ${project.slug}`} closeLabel="Close" onClose={onClose} />
      {teams.length > 1 && (
        <label className="flex items-center gap-2 text-text-muted">
          Team
          <Select value={teamId} onChange={(e) => setTeamId(e.target.value)} disabled={sharing.busy}>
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
      {preview.kind === "ready" && (outcome.kind === "idle" || outcome.kind === "running") && (
        <div>
          <ConfirmButton label={action} icon={Users} busy={sharing.busy} disabled={sharing.busy} onConfirm={share} />
        </div>
      )}
      {outcome.kind === "failed" && <p className="text-red">{outcome.message}</p>}
      {outcome.kind === "settled" && outcome.answer.retired && (
        <>
          <p className="text-green">
            Shared: {project.slug} now lives in {label}.
          </p>
          {outcome.answer.warning !== "" && <p className="text-yellow">{outcome.answer.warning}</p>}
        </>
      )}
      {outcome.kind === "settled" && !outcome.answer.retired && (
        <div className="flex items-center gap-2">
          <p className="text-yellow">Not finished: {outcome.answer.reason ?? outcome.answer.warning}</p>
          <Button size="sm" onClick={share}>
            Run again
          </Button>
        </div>
      )}
    </section>
  );
}
