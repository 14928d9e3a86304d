// The foreman's check report, its guards and the functions that summarise it.
import { hasBooleans, hasNumbers, hasStrings, isObject, isRecordOf } from "../../bridge/guards";

export interface ForemanService {
  green: boolean;
  detail: string;
  available?: boolean;
  state?: string;
  startedAt?: string;
  code?: { stale?: boolean };
  [member: string]: unknown;
}

export interface ForemanSupervisor {
  running: boolean;
  code?: { stale?: boolean };
  [member: string]: unknown;
}

export interface ForemanSchema {
  ok: boolean;
  detail: string;
  behind: string[];
  unreachable: string[];
  fix?: string;
  observedAt?: string;
}

export interface ForemanMaintenance {
  held: boolean;
  holder: null | { pid: number; command: string; startedAt: string };
}

export interface ForemanInstall {
  finished: false;
  detail: string;
  fix: string;
  lastAttemptAt?: string;
  nextAttemptAt?: string;
}

export interface PendingRestart {
  service: string;
  requestedAt: string;
  requestedBy: string;
  force: boolean;
  waiting?: null | { reason: string; at: string };
}

export interface ForemanReport {
  overall: "green" | "red";
  checkedAt: string;
  services: Record<string, ForemanService>;
  supervisor?: ForemanSupervisor;
  schema?: unknown;
  maintenance?: unknown;
  install?: unknown;
  pendingRestarts?: unknown;
  [member: string]: unknown;
}

/** `refreshError`: the last check failed; the report is the last good one. */
export type ForemanStatus =
  | { kind: "loading" }
  | { kind: "ready"; report: ForemanReport; refreshError?: string | null }
  | { kind: "error"; message: string };

const absentOr = (v: unknown, test: (x: unknown) => boolean) => v === undefined || test(v);
const isStringList = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === "string");
const isDateText = (v: unknown) => typeof v === "string" && !Number.isNaN(Date.parse(v));
const isCode = (v: unknown) => isObject(v) && absentOr(v.stale, (s) => typeof s === "boolean");

export function isForemanService(v: unknown): v is ForemanService {
  return hasBooleans(v, "green") && hasStrings(v, "detail") && absentOr(v.code, isCode);
}

export function isForemanReport(v: unknown): v is ForemanReport {
  if (!hasStrings(v, "overall", "checkedAt") || (v.overall !== "green" && v.overall !== "red")) return false;
  return (
    isRecordOf(v.services, isForemanService) &&
    absentOr(v.supervisor, (s) => hasBooleans(s, "running") && absentOr(s.code, isCode))
  );
}

export function isPendingRestart(v: unknown): v is PendingRestart {
  return (
    hasStrings(v, "service", "requestedAt", "requestedBy") &&
    hasBooleans(v, "force") &&
    absentOr(v.waiting, (w) => w === null || hasStrings(w, "reason", "at"))
  );
}

export function schemaOf(report: ForemanReport): ForemanSchema | null {
  const s = report.schema;
  const valid =
    hasBooleans(s, "ok") &&
    hasStrings(s, "detail") &&
    isStringList(s.behind) &&
    isStringList(s.unreachable) &&
    absentOr(s.fix, (f) => typeof f === "string") &&
    absentOr(s.observedAt, isDateText);
  return valid ? (s as unknown as ForemanSchema) : null;
}

export function maintenanceOf(report: ForemanReport): ForemanMaintenance | null {
  const m = report.maintenance;
  const valid =
    hasBooleans(m, "held") && (m.holder === null || (hasNumbers(m.holder, "pid") && hasStrings(m.holder, "command", "startedAt")));
  return valid ? (m as unknown as ForemanMaintenance) : null;
}

/** An unfinished install; a finished one is not reported. */
export function installOf(report: ForemanReport): ForemanInstall | null {
  const i = report.install;
  const valid =
    isObject(i) &&
    i.finished === false &&
    hasStrings(i, "detail", "fix") &&
    absentOr(i.lastAttemptAt, isDateText) &&
    absentOr(i.nextAttemptAt, isDateText);
  return valid ? (i as unknown as ForemanInstall) : null;
}

export function pendingRestartsByService(report: ForemanReport): Map<string, PendingRestart> {
  const map = new Map<string, PendingRestart>();
  if (!Array.isArray(report.pendingRestarts)) return map;
  for (const item of report.pendingRestarts) if (isPendingRestart(item)) map.set(item.service, item);
  return map;
}

export type ServiceState = "unavailable" | "green" | "starting" | "red";

export function serviceState(service: ForemanService | undefined | null): ServiceState {
  if (!service) return "red";
  if (service.available === false) return "unavailable";
  if (service.green === true) return "green";
  if (service.state === "starting") return "starting";
  return "red";
}

export interface ServiceSummary {
  total: number;
  green: number;
  down: string[];
  starting: string[];
  unavailable: string[];
  staleCode: string[];
}

export function serviceSummary(report: ForemanReport): ServiceSummary {
  const summary: ServiceSummary = { total: 0, green: 0, down: [], starting: [], unavailable: [], staleCode: [] };
  for (const [name, service] of Object.entries(report.services)) {
    summary.total++;
    const state = serviceState(service);
    if (state === "red") summary.down.push(name);
    else if (state === "starting") summary.starting.push(name);
    else if (state === "unavailable") summary.unavailable.push(name);
    if (service.code?.stale === true) summary.staleCode.push(name);
  }
  summary.green = summary.total - summary.down.length - summary.starting.length - summary.unavailable.length;
  return summary;
}

export type LeaseState = { kind: "settled" } | { kind: "reconciling" | "stalled"; label: string; title: string };

export const reconcileWindowMs = 180_000;

/** Whole minutes (at least one) below an hour, else whole hours. */
export function heldForText(ms: number): string {
  const minutes = Math.max(1, Math.floor(ms / 60_000));
  return minutes < 60 ? `${minutes}m` : `${Math.floor(ms / 3_600_000)}h`;
}

function leaseVerb(command: string): string {
  if (command === "watch" || command === "up") return "starting";
  if (command === "restart") return "restarting";
  if (command === "down") return "stopping";
  return "reconciling";
}

export function maintenanceLease(maintenance: ForemanMaintenance | null, now: number = Date.now()): LeaseState {
  const holder = maintenance?.held ? maintenance.holder : null;
  if (!holder) return { kind: "settled" };
  const { command, pid, startedAt } = holder;
  const started = Date.parse(startedAt);
  const age = Number.isNaN(started) ? null : now - started;
  if (age !== null && age < reconcileWindowMs)
    return {
      kind: "reconciling",
      label: `${leaseVerb(command)}: foreman ${command} is operating the stack`,
      title: `foreman ${command} holds the maintenance lease (pid ${pid}, since ${startedAt}). A lifecycle action is already in flight, so the controls that would collide with it are withheld; they come back when it finishes.`,
    };
  const held = age === null ? "for an unknown time" : `for ${heldForText(age)}`;
  return {
    kind: "stalled",
    label: `foreman ${command} has held the stack ${held}`,
    title: `foreman ${command} took the maintenance lease (pid ${pid}, since ${startedAt}) and has held it ${held}, longer than a whole-stack reconcile takes. The controls are live again, but acting now may collide with it.`,
  };
}

/** The one-line status of the header and the foreman view. */
export function foremanSummaryText(summary: ServiceSummary, overallGreen: boolean, lease: LeaseState = { kind: "settled" }): string {
  const names = (list: string[]) => list.join(", ");
  if (overallGreen)
    return summary.unavailable.length === 0
      ? `all ${summary.total} services green`
      : `${summary.green} of ${summary.total} green: ${names(summary.unavailable)} unavailable`;
  if (lease.kind !== "settled") return lease.label;
  if (summary.down.length === 0 && summary.starting.length > 0)
    return `${summary.starting.length} of ${summary.total} starting: ${names(summary.starting)}`;
  const starting = summary.starting.length > 0 ? `; ${names(summary.starting)} starting` : "";
  return `${summary.down.length} of ${summary.total} down: ${names(summary.down)}${starting}`;
}

export interface DeputyEscalationLike {
  sourceApp?: unknown;
  kind: string;
}

export function deputyEscalations<M extends DeputyEscalationLike>(messages: readonly M[]): M[] {
  return messages.filter((m) => m.sourceApp === "deputy" && m.kind === "human-ack");
}

const unavailableHints = ["failed to run", "spawn", "enoent", "invoke", "command not found", "connection refused"];

/** A failure shortened for a status line. */
export function friendlyError(text: string, label?: string): string {
  const trimmed = text.trim();
  const lower = trimmed.toLowerCase();
  if (unavailableHints.some((hint) => lower.includes(hint))) return "Services unavailable";
  if (label !== undefined) return `${label} failed`;
  if (trimmed === "") return "Something went wrong";
  return trimmed.split(/\r?\n/)[0] ?? trimmed;
}

/** How long the foreman view keeps the fast poll on after an action ends. */
export function actionSettleMs(actionId: string): number {
  return actionId.startsWith("supervisor:") ? 6000 : 0;
}
