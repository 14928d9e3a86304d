// Which ideas sequence runs are working on right now. Both answers come from
// one pair of run lists per refresh: the list records carry the members read
// here, so a run's own record is read only when its list entry lacks them.
import { isObject } from "../../bridge/guards";
import { ok, type Result } from "../../bridge/result";
import { sequenceRuns, sequenceStatus, type RunFilter } from "../sequence/client";
import { terminalRunStatuses, type RunStatus, type SequenceRun } from "../sequence/records";

export interface VerdictCounts {
  closed: number;
  proposed: number;
  unresolved: number;
  failed: number;
  unruled: number;
}

export interface ActiveVerification {
  runId: string;
  title: string | null;
  projectId: string | null;
  ideaCount: number;
  status: string;
}

export interface FinishedVerification {
  runId: string;
  title: string | null;
  projectId: string | null;
  status: string;
  counts: VerdictCounts | null;
  batchCount: number | null;
  errorMessage: string | null;
  finishedAt: string | null;
}

export interface VerificationState {
  active: ActiveVerification[];
  finished: FinishedVerification[];
  coveredIds: Set<string>;
}

export const emptyVerificationState = (): VerificationState => ({ active: [], finished: [], coveredIds: new Set() });

export interface RunReadServices {
  listRuns: (filter: RunFilter & { limit: number }) => Promise<Result<SequenceRun[]>>;
  readRun: (id: string) => Promise<Result<SequenceRun>>;
  warn: (message: string, reason: unknown) => void;
  now: () => number;
}

const defaultServices: RunReadServices = {
  listRuns: sequenceRuns,
  readRun: sequenceStatus,
  warn: (message, reason) => console.warn(message, reason),
  now: () => Date.now(),
};

export const verifySequence = "ideas-verify";
export const finishedWindowMs = 86_400_000;
const noLimit = Number.MAX_SAFE_INTEGER;
const openStatuses: RunStatus[] = ["blocked", "queued", "running", "paused"];
const closedStatuses: RunStatus[] = ["succeeded", "failed", "cancelled"];
const premiseSteps = new Set(["premise_freeze", "premise_check", "premise_apply"]);

const isTerminal = (run: SequenceRun) => terminalRunStatuses.has(run.status);
const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
const inputIdeaIds = (run: SequenceRun): string[] => (isObject(run.input) ? texts(run.input.ideaIds) : []);

function batches<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** The runs a reader needs, each in full: listed ones as they are, the others read in batches of 10. */
async function completeRecords(
  runs: readonly SequenceRun[],
  complete: (run: SequenceRun) => boolean,
  services: RunReadServices,
  what: string,
): Promise<SequenceRun[]> {
  const out: SequenceRun[] = [];
  for (const batch of batches(runs, 10)) {
    const records = await Promise.all(
      batch.map(async (run) => {
        if (complete(run)) return run;
        const read = await services.readRun(run.id);
        if (read.ok) return read.value;
        services.warn(`Ideas: failed to read ${what} run ${run.id}`, read.error);
        return null;
      }),
    );
    for (const r of records) if (r !== null) out.push(r);
  }
  return out;
}

function readRunLists(services: RunReadServices): Promise<[Result<SequenceRun[]>, Result<SequenceRun[]>]> {
  return Promise.all([
    services.listRuns({ statuses: openStatuses, limit: noLimit }),
    services.listRuns({ sequence: verifySequence, statuses: closedStatuses, archived: "exclude", limit: 20 }),
  ]);
}

async function processingFrom(open: SequenceRun[], services: RunReadServices): Promise<Set<string>> {
  const candidates = open.filter((r) => !isTerminal(r) && (r.currentStep === undefined || premiseSteps.has(String(r.currentStep))));
  const records = await completeRecords(candidates, (r) => r.currentStep !== undefined && Object.hasOwn(r, "input"), services, "processing");
  const ids = new Set<string>();
  for (const run of records) {
    if (isTerminal(run) || !premiseSteps.has(String(run.currentStep))) continue;
    for (const id of inputIdeaIds(run)) ids.add(id);
  }
  return ids;
}

const lastStep = (run: SequenceRun, name: string, status?: string) =>
  (run.steps ?? []).filter((s) => s.stepName === name && (status === undefined || s.status === status)).at(-1);

function verdictCounts(output: unknown): VerdictCounts | null {
  if (!isObject(output)) return null;
  const keys = ["closed", "proposed", "cleared", "rejected", "stale", "missing", "failed"] as const;
  if (!keys.every((k) => typeof output[k] === "number")) return null;
  const n = (k: (typeof keys)[number]) => output[k] as number;
  return {
    closed: n("closed"),
    proposed: n("proposed"),
    unresolved: n("cleared"),
    failed: n("failed"),
    unruled: n("rejected") + n("stale") + n("missing"),
  };
}

const finishedInWindow = (run: SequenceRun, cutoff: number) => {
  const at = typeof run.finishedAt === "string" ? Date.parse(run.finishedAt) : Number.NaN;
  return Number.isFinite(at) && at >= cutoff;
};

async function verificationFrom(
  open: SequenceRun[],
  closed: SequenceRun[],
  services: RunReadServices,
): Promise<VerificationState> {
  const cutoff = services.now() - finishedWindowMs;
  const seen = new Set<string>();
  const candidates = [...open.filter((r) => r.sequenceName === verifySequence), ...closed.filter((r) => finishedInWindow(r, cutoff))].filter(
    (r) => !seen.has(r.id) && seen.add(r.id),
  );
  const records = await completeRecords(candidates, (r) => Array.isArray(r.steps) && Object.hasOwn(r, "input"), services, "verification");
  const state = emptyVerificationState();
  for (const run of records) {
    if (run.sequenceName !== verifySequence) continue;
    const title = textOrNull(run.title);
    const projectId = textOrNull(run.projectId);
    const targets = lastStep(run, "select_targets")?.output;
    if (!isTerminal(run)) {
      const covered = new Set(inputIdeaIds(run));
      if (isObject(targets) && Array.isArray(targets.ideas))
        for (const idea of targets.ideas) if (isObject(idea) && typeof idea.id === "string") covered.add(idea.id);
      for (const id of covered) state.coveredIds.add(id);
      state.active.push({ runId: run.id, title, projectId, ideaCount: covered.size, status: run.status });
      continue;
    }
    if (run.archivedAt != null || !finishedInWindow(run, cutoff)) continue;
    state.finished.push({
      runId: run.id,
      title,
      projectId,
      status: run.status,
      counts: verdictCounts(lastStep(run, "apply_verdicts", "succeeded")?.output),
      batchCount: isObject(targets) && typeof targets.count === "number" ? targets.count : null,
      errorMessage: isObject(run.error) ? textOrNull(run.error.message) : null,
      finishedAt: textOrNull(run.finishedAt),
    });
  }
  state.finished.sort((a, b) => (b.finishedAt ?? "").localeCompare(a.finishedAt ?? ""));
  return state;
}

export interface IdeaActivity {
  processing: Result<Set<string>>;
  verification: Result<VerificationState>;
}

/** Both readers over one pair of run lists: what a refresh of the ideas view reads. */
export async function readIdeaActivity(services: Partial<RunReadServices> = {}): Promise<IdeaActivity> {
  const s = { ...defaultServices, ...services };
  const [open, closed] = await readRunLists(s);
  if (!open.ok) return { processing: open, verification: open };
  const [processing, verification] = await Promise.all([
    processingFrom(open.value, s),
    closed.ok
      ? verificationFrom(open.value, closed.value, s).then((v): Result<VerificationState> => ok(v))
      : Promise.resolve(closed),
  ]);
  return { processing: ok(processing), verification };
}

/** The ids of ideas a run is processing; throws when the run list fails. */
export async function readProcessingIdeas(services: Partial<RunReadServices> = {}): Promise<Set<string>> {
  const s = { ...defaultServices, ...services };
  const open = await s.listRuns({ statuses: openStatuses, limit: noLimit });
  if (!open.ok) throw open.error;
  return processingFrom(open.value, s);
}

/** Active and recently finished verification runs; throws when a run list fails. */
export async function readVerificationRuns(services: Partial<RunReadServices> = {}): Promise<VerificationState> {
  const s = { ...defaultServices, ...services };
  const [open, closed] = await Promise.all([
    s.listRuns({ sequence: verifySequence, statuses: openStatuses, limit: noLimit }),
    s.listRuns({ sequence: verifySequence, statuses: closedStatuses, archived: "exclude", limit: 20 }),
  ]);
  if (!open.ok) throw open.error;
  if (!closed.ok) throw closed.error;
  return verificationFrom(open.value, closed.value, s);
}
