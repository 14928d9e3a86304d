import { ExternalLink } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import { dispatchJobStatus } from "../../daemons/dispatch";
import { jobStatusClasses, type DispatchJob, type JobStatus } from "../../daemons/dispatch-types";
import { useLiveRefresh } from "../../services/jobs/live-refresh";
import { schedulerHistory, type Schedule, type ScheduleFire } from "../../services/scheduler/client";
import { sequenceRuns } from "../../services/sequence/client";
import { runStatusClass, type SequenceRun } from "../../services/sequence/records";
import { Cell, DataTable, HeaderCell } from "../../ui/DataTable";
import { ListFooter } from "../../ui/ListFooter";
import { EmptyState } from "../../ui/EmptyState";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { useClockFormat } from "../../utils/clock-format";
import { useRead } from "../../utils/reads";
import { useNavigation } from "../navigation";
import { FIRE_STATUS_CLASSES, fireWorkText, type LiveStatus } from "./model";

export const FIRE_RUN_LIMIT = 200;
const gone: LiveStatus = { text: "gone", className: "text-text-dim" };

export interface LiveStatusReads {
  job: (id: string) => Promise<Result<DispatchJob>>;
  runs: (filter: { sequence?: string; projects: (string | null)[]; limit: number }) => Promise<Result<SequenceRun[]>>;
}

const defaultReads: LiveStatusReads = { job: dispatchJobStatus, runs: (filter) => sequenceRuns(filter) };

/** The live status of each fire's work: its job's status, or its sequence run's. */
export async function fireLiveStatuses(schedule: Schedule, fires: readonly ScheduleFire[], reads: LiveStatusReads): Promise<Map<string, LiveStatus>> {
  const map = new Map<string, LiveStatus>();
  const jobIds = fires.map((f) => f.dispatchJobId).filter((id): id is string => typeof id === "string" && id !== "");
  const runIds = fires
    .filter((f) => !f.dispatchJobId && typeof f.sequenceRunId === "string" && f.sequenceRunId !== "")
    .map((f) => f.sequenceRunId as string);
  const jobsRead = Promise.all(
    jobIds.map(async (id) => {
      const answer = await reads.job(id).catch(() => null);
      map.set(
        id,
        answer?.ok ? { text: answer.value.status, className: jobStatusClasses[answer.value.status as JobStatus] ?? "text-text-muted" } : gone,
      );
    }),
  );
  const runsRead = (async () => {
    if (runIds.length === 0) return;
    const payload = schedule.payload;
    const sequence = payload.kind === "sequence-start" && typeof payload.sequence === "string" ? payload.sequence : undefined;
    const answer = await reads
      .runs({ ...(sequence ? { sequence } : {}), projects: [schedule.projectId ?? null], limit: FIRE_RUN_LIMIT })
      .catch(() => null);
    if (!answer?.ok) return;
    const byId = new Map(answer.value.map((r) => [r.id, r.status]));
    for (const id of runIds) {
      const status = byId.get(id);
      map.set(id, status ? { text: status, className: runStatusClass(status) } : gone);
    }
  })();
  await Promise.all([jobsRead, runsRead]);
  return map;
}

interface History {
  runs: ScheduleFire[];
  total: number;
  live: Map<string, LiveStatus>;
}

export function RunHistory({ schedule, reloadCounter, reads = defaultReads }: { schedule: Schedule; reloadCounter: number; reads?: LiveStatusReads }) {
  const { formatTimestamp } = useClockFormat();
  const { navigate } = useNavigation();
  // A new schedule or a reload after an action starts over at "Loading…"; the 7 s
  // tick and job transitions read again under what is shown.
  const history = useRead<History>(
    async () => {
      const answer = await schedulerHistory(schedule.id);
      if (!answer.ok) return answer;
      const { fires, total } = answer.value;
      return ok({ runs: fires, total, live: await fireLiveStatuses(schedule, fires, reads) });
    },
    { key: `${schedule.id}|${reloadCounter}` },
  );
  const { state, refresh } = history;
  useLiveRefresh(history);
  const live = state.kind === "ready" ? state.value.live : new Map<string, LiveStatus>();

  let body;
  if (state.kind === "loading") body = <p className="text-text-muted">Loading…</p>;
  else if (state.kind === "failed") body = <ReadFailed onRetry={() => void refresh()}>history failed, {state.message}</ReadFailed>;
  else if (state.value.runs.length === 0) body = <EmptyState title="No runs yet." />;
  else
    // A narrow panel scrolls the table sideways, not the whole panel.
    body = (
      <div className="overflow-x-auto">
        <DataTable className="whitespace-nowrap">
          <thead>
            <tr>
              <HeaderCell>Fired</HeaderCell>
              <HeaderCell>Status</HeaderCell>
              <HeaderCell>Work</HeaderCell>
            </tr>
          </thead>
          <tbody>
            {state.value.runs.map((fire) => {
              const workId = fire.dispatchJobId || fire.sequenceRunId || null;
              const status = workId ? live.get(workId) : undefined;
              const fireClass = FIRE_STATUS_CLASSES[fire.status] ?? "text-text-muted";
              return (
                <tr key={fire.id}>
                  <Cell>{formatTimestamp(fire.firedAt)}</Cell>
                  <Cell>
                    {fire.status === "enqueued" && status && status.text !== "gone" ? (
                      <>
                        <span className="text-text-dim">enqueued </span>→ <span className={status.className}>{status.text}</span>
                      </>
                    ) : (
                      <span className={status?.text === "gone" ? "text-text-dim" : fireClass}>{fire.status}</span>
                    )}
                  </Cell>
                  <Cell className="min-w-40 whitespace-normal">
                    {workId ? (
                      <button
                        type="button"
                        className="inline-flex items-center gap-1 text-accent underline"
                        title={`Open ${workId} in ${fire.dispatchJobId ? "Dispatch" : "Sequence"}`}
                        onClick={() => navigate(fire.dispatchJobId ? "dispatch" : "sequence", { kind: "row", id: workId })}
                      >
                        <ExternalLink size={11} aria-hidden />
                        {workId.slice(0, 8)}
                      </button>
                    ) : (
                      fireWorkText(fire)
                    )}
                  </Cell>
                </tr>
              );
            })}
          </tbody>
        </DataTable>
      </div>
    );
  const { total, runs } = state.kind === "ready" ? state.value : { total: 0, runs: [] };
  return (
    <section aria-label="Run history" className="flex flex-col gap-2">
      <h3 className="text-text-muted">run history</h3>
      <RefreshNote error={state.kind === "ready" ? state.refreshError : null} slow={history.slow} testId="history-refresh-note">
        {state.kind === "ready" && `history refresh failed, showing the last good read: ${state.refreshError}`}
      </RefreshNote>
      {body}
      {total > runs.length && <ListFooter shown={runs.length} total={total} totalScope="all" />}
    </section>
  );
}
