// The header's and the foreman view's warning pills, each a label with its hover text.
import { formatAge } from "../../utils/format";
import { heldForText, serviceState, type ForemanSchema, type ForemanService, type ForemanSupervisor, type PendingRestart } from "./report";

export interface StatusPill {
  label: string;
  title: string;
}

const advice =
  "That kills whatever worker sessions the daemon is driving, which is why nothing restarts on its own: the timing is yours to pick.";

const staleTitle = (name: string) =>
  `Running code that has since changed on disk. Restart to pick it up: orlim-foreman restart ${name}. ${advice}`;

export function supervisorStalePill(supervisor: ForemanSupervisor | undefined | null): StatusPill | null {
  if (supervisor?.running !== true || supervisor.code?.stale !== true) return null;
  return {
    label: "supervisor: stale code",
    title:
      "foreman watch is running code that has since changed on disk, so it can miss a service added since it started and never restart it. Restart it from the Foreman view, or run: orlim supervisor restart.",
  };
}

export function staleCodePill(names: readonly string[]): StatusPill | null {
  if (names.length === 0) return null;
  const [only] = names;
  if (names.length === 1 && only !== undefined) return { label: `${only}: stale code`, title: staleTitle(only) };
  return {
    label: `${names.length} services: stale code`,
    title: `${names.join(", ")} are running code that has since changed on disk. Restart each to pick it up: orlim-foreman restart <name>. ${advice}`,
  };
}

const oldObservationMs = 300_000;

export function schemaPill(schema: ForemanSchema | null, now: number = Date.now()): StatusPill | null {
  if (!schema || schema.ok) return null;
  const observed = schema.observedAt === undefined ? Number.NaN : Date.parse(schema.observedAt);
  const ageMs = Number.isNaN(observed) ? null : now - observed;
  const old = ageMs !== null && ageMs >= oldObservationMs ? heldForText(ageMs) : null;
  const label = `${schema.behind.length > 0 ? `schema: ${schema.behind.join(", ")} behind` : "schema"}${old ? ` (${old} ago)` : ""}`;
  const title =
    `${schema.detail}.` +
    (schema.fix !== undefined ? ` Fix: ${schema.fix}.` : "") +
    " Every service can be green while this is true; a query hits it as a missing column." +
    (old ? ` Last observed ${old} ago; the supervisor refreshes this every minute.` : "");
  return { label, title };
}

export function serviceStalePill(code: { stale?: boolean } | undefined | null, name: string): StatusPill | null {
  return code?.stale === true ? { label: "stale", title: staleTitle(name) } : null;
}

export function serviceStartingPill(service: ForemanService | undefined | null): StatusPill | null {
  if (serviceState(service) !== "starting" || !service) return null;
  const launched = typeof service.startedAt === "string" ? ` It launched at ${service.startedAt}.` : "";
  return {
    label: "starting",
    title: `Launched and inside its own start window, not yet answering healthy.${launched} It becomes unhealthy if the window runs out.`,
  };
}

export function serviceQueuedPill(
  pending: PendingRestart | undefined | null,
  supervisorRunning: boolean,
  now: number = Date.now(),
): StatusPill | null {
  if (!pending) return null;
  const requested = Date.parse(pending.requestedAt);
  const age = !Number.isNaN(requested) && requested <= now ? ` ${formatAge(now - requested)} ago` : "";
  let title = `Restart queued for ${pending.service}${age}`;
  if (!supervisorRunning)
    title += `, but no supervisor is running to execute it. Start it from the header, or run orlim-foreman restart ${pending.service} once the stack is free.`;
  else title += pending.waiting ? `, waiting on: ${pending.waiting.reason}.` : "; it will run at the next supervisor tick.";
  if (pending.force) title += " Armed to run without waiting for it to drain.";
  return { label: "queued", title };
}
