// Pure pieces of the scheduler view: trigger texts and forms, task texts, actions and colours.
import type { Schedule, ScheduleAction, Trigger } from "../../services/scheduler/client";

export const FILTERS = ["all", "active", "paused", "completed", "disabled"] as const;
export type ScheduleFilter = (typeof FILTERS)[number];

export const FIRE_STATUS_CLASSES: Readonly<Record<string, string>> = {
  pending: "text-text-muted",
  running: "text-accent",
  enqueued: "text-green",
  succeeded: "text-green",
  "skipped-overlap": "text-yellow",
  "skipped-misfire": "text-yellow",
  "skipped-moving": "text-yellow",
  interrupted: "text-yellow",
  "enqueue-failed": "text-red",
  failed: "text-red",
};

export const SCHEDULE_STATUS_CLASSES: Readonly<Record<string, string>> = {
  active: "text-green",
  paused: "text-yellow",
  completed: "text-blue",
  disabled: "text-text-muted",
};

const units: readonly [string, number][] = [
  ["d", 86_400],
  ["h", 3_600],
  ["m", 60],
  ["s", 1],
];

export function intervalText(ms: number): string {
  let rest = Math.round(ms / 1000);
  const parts: string[] = [];
  for (const [unit, size] of units) {
    const n = Math.floor(rest / size);
    rest -= n * size;
    if (n > 0) parts.push(`${n}${unit}`);
  }
  return parts.length > 0 ? parts.join(" ") : "0s";
}

export function triggerText(schedule: Schedule, formatTime: (value: string | null | undefined) => string): string {
  switch (schedule.kind) {
    case "cron":
      return `${schedule.cronExpr || "—"}${schedule.timezone ? ` (${schedule.timezone})` : ""}`;
    case "interval":
      return typeof schedule.intervalMs === "number" ? `every ${intervalText(schedule.intervalMs)}` : "—";
    case "once":
      return formatTime(schedule.runAt);
    default:
      return "—";
  }
}

export interface TriggerForm {
  mode: "interval" | "cron" | "once";
  interval: string;
  cron: string;
  timezone: string;
  at: string;
}

export const newTriggerForm: TriggerForm = { mode: "interval", interval: "1h", cron: "", timezone: "", at: "" };

/**
 * An interval in the largest whole unit that divides it, or in milliseconds
 * when none does: the stored value is offered exactly, never rounded.
 */
export function intervalFormText(ms: number): string {
  const seconds = ms / 1000;
  for (const [unit, size] of units) if (Number.isInteger(seconds / size) && seconds > 0) return `${seconds / size}${unit}`;
  return `${ms}ms`;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The local date and time of an ISO instant, to the second, as a date-and-time field holds it. */
export function localDateTime(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

export function triggerFormOf(schedule: Schedule): TriggerForm {
  const mode = schedule.kind === "once" ? "once" : schedule.kind === "cron" ? "cron" : "interval";
  return {
    mode,
    interval: typeof schedule.intervalMs === "number" ? intervalFormText(schedule.intervalMs) : "1h",
    cron: schedule.cronExpr ?? "",
    timezone: schedule.timezone ?? "",
    at: localDateTime(schedule.runAt),
  };
}

/** Whether the operator changed what the form's current mode sends. */
export function triggerChanged(form: TriggerForm, initial: TriggerForm): boolean {
  if (form.mode !== initial.mode) return true;
  switch (form.mode) {
    case "interval":
      return form.interval.trim() !== initial.interval.trim();
    case "cron":
      return form.cron.trim() !== initial.cron.trim() || form.timezone.trim() !== initial.timezone.trim();
    case "once":
      return form.at !== initial.at;
  }
}

export type TriggerValidation = { ok: true; trigger: Trigger } | { ok: false; error: string };

export function validateTrigger(form: TriggerForm): TriggerValidation {
  switch (form.mode) {
    case "cron": {
      const cron = form.cron.trim();
      if (cron === "") return { ok: false, error: "Cron expression is required." };
      const timezone = form.timezone.trim();
      return { ok: true, trigger: { kind: "cron", cron, ...(timezone !== "" ? { timezone } : {}) } };
    }
    case "interval": {
      const every = form.interval.trim();
      if (every === "") return { ok: false, error: "Interval is required (e.g. 1h, 30m)." };
      // Sent as typed: the scheduler judges the text and its refusal is shown.
      return { ok: true, trigger: { kind: "interval", every } };
    }
    case "once": {
      if (form.at === "") return { ok: false, error: "Date & time is required." };
      const at = new Date(form.at);
      if (Number.isNaN(at.getTime())) return { ok: false, error: "Date & time is required." };
      return { ok: true, trigger: { kind: "once", at: at.toISOString() } };
    }
  }
}

const cut = (text: string) => (text.length > 80 ? `${text.slice(0, 80)}…` : text);

type Payload = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");

function commandText(payload: Payload): string {
  return Array.isArray(payload.argv) ? payload.argv.map(String).join(" ") : "";
}
function workerPrompt(payload: Payload): string {
  const inner = payload.payload;
  return typeof inner === "object" && inner !== null ? str((inner as Payload).prompt) : "";
}

export function taskSummary(payload: Payload): string {
  if (payload.kind === "sequence-start")
    return `sequence: ${str(payload.sequence)}${payload.project ? ` · ${str(payload.project)}` : ""}`;
  if (payload.kind === "command") return `command: ${cut(commandText(payload))}`;
  return `worker: ${cut(workerPrompt(payload))}`;
}

function hasInput(input: unknown): boolean {
  if (input === undefined || input === null) return false;
  return !(typeof input === "object" && !Array.isArray(input) && Object.keys(input).length === 0);
}

export function taskExpandable(payload: Payload): boolean {
  if (payload.kind === "sequence-start") return hasInput(payload.input);
  if (payload.kind === "command") return commandText(payload).length > 80;
  return workerPrompt(payload).length > 80;
}

export function taskDetail(payload: Payload): string {
  if (payload.kind === "sequence-start") {
    const lines = [`sequence: ${str(payload.sequence)}`];
    if (payload.project) lines.push(`project: ${str(payload.project)}`);
    lines.push("input:", JSON.stringify(payload.input, null, 2));
    return lines.join("\n");
  }
  if (payload.kind === "command") return `command:\n${commandText(payload)}`;
  return `worker:\n${workerPrompt(payload)}`;
}

export interface StateAction {
  action: ScheduleAction;
  label: string;
  tone: "yellow" | "green";
  icon: "pause" | "ban" | "play";
  done: string;
}

const actions: Record<ScheduleAction, Omit<StateAction, "action">> = {
  pause: { label: "Pause", tone: "yellow", icon: "pause", done: "paused" },
  disable: { label: "Disable", tone: "yellow", icon: "ban", done: "disabled" },
  resume: { label: "Resume", tone: "green", icon: "play", done: "resumed" },
  enable: { label: "Enable", tone: "green", icon: "play", done: "enabled" },
};

export const isSystemSchedule = (schedule: Pick<Schedule, "owner">) => schedule.owner === "system";

/** What the detail does to a schedule: one at a time per schedule. */
export type ScheduleVerb = ScheduleAction | "fire" | "delete";

export const scheduleDoneText = (verb: ScheduleVerb): string =>
  verb === "fire" ? "Schedule fired" : verb === "delete" ? "Schedule deleted" : `Schedule ${actions[verb].done}`;

export function stateActionOf(schedule: Schedule): StateAction | null {
  const system = isSystemSchedule(schedule);
  const pick = (action: ScheduleAction): StateAction => ({ action, ...actions[action] });
  switch (schedule.status) {
    case "active":
      return pick(system ? "disable" : "pause");
    case "paused":
      return pick(system ? "disable" : "resume");
    case "disabled":
      return pick("enable");
    default:
      return null;
  }
}

export function visibleSchedules(schedules: readonly Schedule[], showSystem: boolean, showUser: boolean): Schedule[] {
  return schedules.filter((s) => (isSystemSchedule(s) ? showSystem : showUser));
}

export function scheduleName(schedule: Schedule): string {
  return schedule.name || schedule.id.slice(0, 8);
}

export interface LiveStatus {
  text: string;
  className: string;
}

export function fireWorkText(fire: { output?: unknown; terminalReason?: unknown; enqueueError?: unknown }): string {
  if (typeof fire.output === "string" && fire.output !== "") return fire.output;
  if (typeof fire.terminalReason === "string" && fire.terminalReason !== "") return fire.terminalReason;
  if (typeof fire.enqueueError === "string" && fire.enqueueError !== "") return `error: ${fire.enqueueError}`;
  return "—";
}
